/*
 * Lets callers pass a whole PlexChannel where the guide and tuning overloads want bare
 * identifiers. Each method picks the first non-empty identifier in its own order of preference,
 * hands it to the overload of the same name and awaits that task.
 */
#include "app/foundation/log/logger.h"
#include "app/plex_client/live_tv_client.h"

namespace korvid::plex {

namespace {

QString firstNonEmpty(std::initializer_list<std::optional<QString>> candidates)
{
    // An absent value and an empty one are passed over alike; when no candidate is left the result
    // is an empty string, which a caller can test.
    for (const std::optional<QString>& candidate : candidates) {
        if (candidate && !candidate->isEmpty())
            return *candidate;
    }
    return {};
}

}  // namespace

QCoro::Task<std::vector<PlexProgram>> PlexLiveTvClient::getChannelGuide(PlexServer server, PlexChannel channel,
                                                                        QDateTime day, std::optional<QString> dvrId)
{
    // The guide prefers the grid key; tuning, below, does not use it at all.
    const QString guideKey = firstNonEmpty({channel.channelGridKey, channel.key, channel.channelIdentifier});
    // Without a usable key the result is an empty guide, with a log line instead of an exception
    // and no request.
    if (guideKey.isEmpty()) {
        _logger.printRaw(QStringLiteral("[PlexService] loadChannelGuide: missing guide key for %1 (%2)")
                             .arg(channel.title, channel.channelIdentifier));
        co_return std::vector<PlexProgram>{};
    }
    auto loading = getChannelGuide(std::move(server), guideKey, std::move(day), std::move(dvrId));
    co_return co_await std::move(loading);
}

QCoro::Task<PlexStream> PlexLiveTvClient::playChannel(PlexServer server, PlexChannel channel,
                                                      std::optional<QString> dvrId)
{
    _logger.logI(QStringLiteral("[PlexService] playChannel called:"));
    _logger.logI(QStringLiteral("  channel.id: ") + channel.id);
    _logger.logI(QStringLiteral("  channel.key: ") + channel.key.value_or(QStringLiteral("null")));
    _logger.logI(QStringLiteral("  channel.channelIdentifier: ") + channel.channelIdentifier);
    _logger.logI(QStringLiteral("  channel.number: ") + channel.number.value_or(QStringLiteral("null")));
    _logger.logI(QStringLiteral("  channel.title: ") + channel.title);
    const QString channelId = firstNonEmpty({channel.key, channel.channelIdentifier});
    _logger.logI(QStringLiteral("[PlexService] playChannel: using channelId=") + channelId);
    // The test covers an empty key as well as an absent one, since firstNonEmpty skips both.
    if (!channel.key || channel.key->isEmpty())
        _logger.logI(QStringLiteral("[PlexService] WARNING: channel.key is null, using fallback: ") + channelId);
    auto tuning = playChannel(std::move(server), channelId, channel.channelIdentifier, std::move(dvrId));
    co_return co_await std::move(tuning);
}

}  // namespace korvid::plex
