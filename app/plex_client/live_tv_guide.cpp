/*
 * Fetches a channel's programmes for one day and turns the reply into a clean, sorted list. A call
 * resolves the DVR first, then looks in the guide cache, and only on a miss asks the DVR's "grid"
 * path and hands the reply's container to readPrograms. Results with at least one programme go
 * back into the cache under the same key; failures and empty results do not. Much of the code
 * between fetch and parse only traces the shape of the reply.
 */
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/plex_json.h"

#include <algorithm>

namespace korvid::plex {

using namespace plex_json;

namespace {

constexpr int kMetadataSnippetChars = 512;

QString keysOf(const Json& object, const QString& separator)
{
    QStringList keys;
    for (const auto& [name, value] : object.items())
        keys << qs(name);
    return keys.join(separator);
}

}  // namespace

// Reads the three entry kinds one after the other, then filters and sorts the joined list. Neither
// the asked channel nor the day is checked here; the server's selection is taken as it comes.
std::vector<PlexProgram> PlexLiveTvClient::readPrograms(const Json& container) const
{
    std::vector<PlexProgram> programs;
    for (const char* kind : {"Program", "Metadata", "Video"}) {
        for (const Json& entry : childList(container, kind)) {
            try {
                PlexProgram program = PlexProgram::fromJson(entry);
                // Drops only entries that lack all three. One with a title but no channel passes
                // here and is removed by the filter after the loop, without a trace line.
                if (program.title.isEmpty() && program.summary.value_or(QString()).isEmpty() &&
                    program.channelIdentifier.isEmpty()) {
                    trace(QStringLiteral("Skipping program with no title/summary/channel: ") + qs(entry.dump()));
                    continue;
                }
                programs.push_back(std::move(program));
            } catch (const std::exception& error) {
                // The catch sits inside the loop, so one unreadable entry costs only itself and
                // the rest of the guide is still read.
                trace(QStringLiteral("Failed to parse program: ") + QString::fromUtf8(error.what()));
                trace(QStringLiteral("Program JSON: ") + qs(entry.dump()));
            }
        }
    }
    // A programme needs a channel and a positive length: one that begins and ends at 20:00 is
    // removed, as is one that ends before it begins.
    std::erase_if(programs, [](const PlexProgram& program) {
        return program.channelIdentifier.isEmpty() || program.endsAt <= program.beginsAt;
    });
    // The sort is stable, so programmes with the same start keep the order of reading: "Program"
    // entries before "Metadata", and these before "Video".
    std::stable_sort(programs.begin(), programs.end(),
                     [](const PlexProgram& a, const PlexProgram& b) { return a.beginsAt < b.beginsAt; });
    return programs;
}

QCoro::Task<std::vector<PlexProgram>> PlexLiveTvClient::getChannelGuide(PlexServer server, QString channelGridKey,
                                                                        QDateTime day, std::optional<QString> dvrId)
{
    trace(QStringLiteral("getChannelGuide called: channelKey=%1, date=%2, dvrId=%3")
              .arg(channelGridKey, day.toString(Qt::ISODate), dvrId.value_or(QStringLiteral("null"))));
    const PlexDvr dvr = co_await requireDvr(server, dvrId);
    if (!dvr.epgIdentifier || dvr.epgIdentifier->isEmpty()) {
        trace(QStringLiteral("No EPG identifier available for DVR"));
        co_return std::vector<PlexProgram>{};
    }
    const QString date = guideDateText(day);
    const std::optional<QString> dvrKey = dvrCacheKey(dvr);
    std::optional<QString> guideKey;
    // Without a DVR cache key or a grid key, guideKey stays empty and the call neither reads nor
    // writes the cache. Otherwise a DVR key "5", grid key "abc" and 9 March 2024 give
    // "5|abc|2024-03-09".
    if (dvrKey && !channelGridKey.isEmpty())
        guideKey = QStringList{*dvrKey, channelGridKey, date}.join(u'|');
    // Taken before the request and stored with the result, so a guide's age includes the time its
    // fetch took.
    const qint64 startedMs = nowMs();
    if (guideKey) {
        // No co_await lies between this lookup and the copy returned below, so no other call can
        // change _guides while the iterator is in use.
        if (const auto cached = _guides.constFind(*guideKey);
            cached != _guides.cend() && fresh(cached->fetchedAtMs, startedMs, kGuideCacheMs)) {
            trace(QStringLiteral("Returning cached channel guide for channelGridKey=%1 (%2) \u2013 programs=%3")
                      .arg(channelGridKey, date)
                      .arg(cached->programs.size()));
            co_return cached->programs;
        }
    }
    trace(QStringLiteral("EPG grid query: channelGridKey=%1 date=%2").arg(channelGridKey, date));

    // A guide that cannot be fetched is an error for the caller, never a day without programmes.
    Json json;
    try {
        auto fetching =
            fetchEpgJson(server, dvr, QStringLiteral("grid"),
                         {{QStringLiteral("channelGridKey"), channelGridKey}, {QStringLiteral("date"), date}});
        json = co_await std::move(fetching);
    } catch (const std::exception& error) {
        trace(QStringLiteral("Failed to fetch channel guide: ") + QString::fromUtf8(error.what()));
        // Leaves before the cache is touched, so an older entry under this key stays where it is.
        throw;
    }
    if (json.empty())
        trace(QStringLiteral("EPG grid response was empty for channel %1 (%2)").arg(channelGridKey, date));
    else
        trace(QStringLiteral("EPG grid raw keys for channel %1: %2")
                  .arg(channelGridKey, keysOf(json, QStringLiteral(", "))));
    const Json container = mediaContainer(json);
    const std::vector<Json> metadata = childList(container, "Metadata");
    trace(QStringLiteral("EPG grid parsed entries: Program=%1 Metadata=%2 Video=%3")
              .arg(childList(container, "Program").size())
              .arg(metadata.size())
              .arg(childList(container, "Video").size()));
    if (!metadata.empty()) {
        QStringList samples;
        for (std::size_t i = 0; i < std::min<std::size_t>(2, metadata.size()); ++i)
            samples << keysOf(metadata[i], QStringLiteral("|"));
        trace(QStringLiteral("Metadata sample keys: ") + samples.join(QStringLiteral(" || ")));
        trace(QStringLiteral("Metadata[0] snippet: ") + qs(metadata.front().dump()).left(kMetadataSnippetChars));
    }
    std::vector<PlexProgram> programs = readPrograms(container);
    trace(QStringLiteral("Fetched %1 programs for channel %2").arg(programs.size()).arg(channelGridKey));
    if (guideKey) {
        if (programs.empty()) {
            trace(QStringLiteral("Not caching empty guide for channelGridKey=%1 (%2)").arg(channelGridKey, date));
            // Removes the outdated entry too, so the next call for this channel and day asks the
            // server again.
            _guides.remove(*guideKey);
        } else {
            trace(QStringLiteral("Caching %1 programs for channelGridKey=%2 (%3)")
                      .arg(programs.size())
                      .arg(channelGridKey, date));
            // Stores a copy, since the list itself is still returned; an older entry under the key
            // is replaced.
            _guides.insert(*guideKey, CachedGuide{programs, startedMs});
        }
    }
    co_return programs;
}

}  // namespace korvid::plex
