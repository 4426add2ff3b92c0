/*
 * Lists the channels of one DVR, joined with guide data where that can be had. listChannels
 * resolves the DVR, loads the guide lineup as an optional overlay, fetches the channel entries,
 * falls back to the general DVR listing when the channel paths answer 404, then merges, parses and
 * filters entry by entry. A failure of the overlay or of a single entry is traced and does not end
 * the call. loadLineupOverlay keeps lineups in a cache shared by calls on the same client.
 */
#include "app/plex_client/live_tv_channel_entries.h"
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/live_tv_location.h"
#include "app/plex_client/live_tv_values.h"
#include "app/plex_client/plex_json.h"

namespace korvid::plex {

using namespace plex_json;
using live_values::flagText;

namespace {

QString describe(const PlexChannel& channel)
{
    // The five texts go in through one arg call, so a title that holds "%1" is not taken for a
    // placeholder.
    return QStringLiteral("id=\"%1\", key=\"%2\", channelIdentifier=\"%3\", number=\"%4\", title=\"%5\"")
        .arg(channel.id, channel.key.value_or(QString()), channel.channelIdentifier, channel.number.value_or(QString()),
             channel.title);
}

}  // namespace

QCoro::Task<std::vector<Json>> PlexLiveTvClient::loadLineupOverlay(PlexServer server, PlexDvr dvr)
{
    const std::optional<QString> cacheKey = dvrCacheKey(dvr);
    // Taken before the request, so the time spent waiting counts towards the age of the cached
    // lineup.
    const qint64 startedMs = nowMs();
    if (cacheKey) {
        if (const auto cached = _lineups.constFind(*cacheKey);
            cached != _lineups.cend() && fresh(cached->fetchedAtMs, startedMs, kLineupCacheMs)) {
            trace(QStringLiteral("[plex.live_tv] listChannels: using cached EPG overlay data (%1 entries)")
                      .arg(cached->entries.size()));
            co_return cached->entries;
        }
    }
    std::vector<Json> entries;
    if (dvr.epgIdentifier) {
        auto fetching = fetchEpgJson(std::move(server), dvr, QStringLiteral("lineups/dvr/channels"), {});
        const Json json = co_await std::move(fetching);
        entries = collectChannelEntries(mediaContainer(json), false);
    }
    // A failed fetch has thrown by now, so failures are not cached. A DVR without a uuid, key or
    // name has no cache key, and its lineup is not stored.
    if (cacheKey)
        _lineups.insert(*cacheKey, CachedLineup{entries, startedMs});
    co_return entries;
}

QCoro::Task<std::vector<PlexChannel>> PlexLiveTvClient::listChannels(PlexServer server, std::optional<QString> dvrId,
                                                                     bool includeDisabled)
{
    trace(QStringLiteral("[plex.live_tv] listChannels called: dvrId=%1, includeDisabled=%2")
              .arg(dvrId.value_or(QStringLiteral("null")), flagText(includeDisabled)));
    const PlexDvr dvr = co_await requireDvr(server, dvrId);
    const QString dvrKey = requireDvrKey(dvr);
    trace(QStringLiteral("[plex.live_tv] listChannels: resolved DVR key=%1, uuid=%2").arg(dvrKey, dvr.uuid));

    std::vector<Json> overlay;
    if (dvr.epgIdentifier && !dvr.epgIdentifier->isEmpty()) {
        trace(QStringLiteral("[plex.live_tv] listChannels: attempting to fetch EPG lineup overlay data"));
        // Guide data is an extra: a standard exception here leaves the overlay empty and the
        // channels are listed without it.
        try {
            overlay = co_await loadLineupOverlay(server, dvr);
            trace(QStringLiteral("[plex.live_tv] listChannels: fetched %1 EPG overlay entries").arg(overlay.size()));
        } catch (const std::exception& error) {
            trace(QStringLiteral("[plex.live_tv] listChannels: failed to fetch EPG overlay data, continuing with "
                                 "legacy response"),
                  error);
            overlay.clear();
        }
    }

    const bool preferShort = preferShortPaths(server, _config.relaySuffix);
    trace(QStringLiteral("[plex.live_tv] listChannels: preferShort=") + flagText(preferShort));
    const QString longPath = QStringLiteral("/livetv/servers/%1/dvrs/%2/channels").arg(server.clientIdentifier, dvrKey);
    const QString shortPath = QStringLiteral("/livetv/dvrs/%1/channels").arg(dvrKey);
    // Both paths can be tried; preferShort only sets which goes first.
    const QString primary = preferShort ? shortPath : longPath;
    trace(QStringLiteral("[plex.live_tv] listChannels: trying to fetch channels from ") + primary);
    Json json;
    bool fallback = false;
    try {
        auto fetching = getLiveTvJson(server, true, primary, preferShort ? longPath : shortPath);
        json = co_await std::move(fetching);
        trace(QStringLiteral("[plex.live_tv] listChannels: successfully fetched channel data"));
    } catch (const PlexLiveTvEndpointException& error) {
        // A 404 gets here only after both paths gave 404, as getLiveTvJson tries the second path
        // itself. Another status ends the call.
        if (error.statusCode != 404) {
            trace(QStringLiteral("[plex.live_tv] listChannels: ERROR - non-404 exception: ") +
                  QString::fromUtf8(error.what()));
            throw;
        }
        // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and
        // the request follows after it.
        fallback = true;
    }
    if (fallback) {
        trace(QStringLiteral("Plex Live TV: /channels endpoints not available, falling back to /livetv/dvrs"));
        trace(QStringLiteral("[plex.live_tv] listChannels: fetching DVR listing as fallback"));
        // The enabled check is off because the first call has already passed it.
        auto fetching = getLiveTvJson(server, false, QStringLiteral("/livetv/dvrs"), std::nullopt);
        json = co_await std::move(fetching);
        trace(QStringLiteral("[plex.live_tv] listChannels: successfully fetched DVR listing"));
    }

    const std::vector<Json> entries = collectChannelEntries(mediaContainer(json), fallback);
    trace(QStringLiteral("Plex Live TV: extracted %1 channel entries (fallback: %2)")
              .arg(entries.size())
              .arg(flagText(fallback)));
    const ChannelOverlayIndex index = buildChannelOverlayIndex(overlay);
    if (!index.isEmpty())
        trace(QStringLiteral("[plex.live_tv] listChannels: will merge overlay data for %1 identifiers")
                  .arg(index.size()));
    // Entries from the DVR listing are kept whatever their enabled flag says; the filter applies
    // only to replies from the channel paths.
    const bool keepAll = includeDisabled || fallback;
    trace(QStringLiteral("[plex.live_tv] listChannels: parsing %1 channel entries into PlexChannel objects")
              .arg(entries.size()));
    std::vector<PlexChannel> channels;
    channels.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Merging and parsing share the try, so a bad entry is logged with its position, counted
        // from 0, and the others stay.
        try {
            PlexChannel channel = PlexChannel::fromJson(mergeChannelOverlay(entries[i], overlay, index));
            if (!keepAll && !channel.enabled)
                continue;
            // Traces the first three channels kept, numbered 1 to 3 from the count before the
            // push; filtered ones do not use up a number.
            if (channels.size() < 3)
                trace(QStringLiteral("Channel %1: ").arg(channels.size() + 1) + describe(channel));
            channels.push_back(std::move(channel));
        } catch (const std::exception& error) {
            trace(QStringLiteral("ERROR parsing channel %1: %2 Channel data: %3")
                      .arg(i)
                      .arg(QString::fromUtf8(error.what()), qs(entries[i].dump())));
        }
    }
    trace(QStringLiteral("Plex Live TV: returning %1 channels after filtering (includeDisabled: %2, fallback: %3)")
              .arg(channels.size())
              .arg(flagText(includeDisabled), flagText(fallback)));
    if (channels.size() > 3)
        trace(QStringLiteral("Sample channel: ") + describe(channels.front()));
    co_return channels;
}

}  // namespace korvid::plex
