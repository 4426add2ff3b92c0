/*
 * Sends the watched mark and the playback timeline to a server. Both calls build query pairs, let
 * serverTarget choose the address and token grant, and await the HTTP client. Parameters are taken
 * by value because the coroutine outlives the call expression that started it; references to the
 * caller's temporaries could dangle after the first suspension.
 */
#include "app/plex_client/user_state_client.h"

#include "app/foundation/log/logger.h"

#include <algorithm>

namespace korvid::plex {

QString timelineStateText(PlexTimelineState state)
{
    // There is no default case, so a compiler can warn when a new state is added. `stopped` leaves
    // the switch and shares the final return, which also covers a value outside the enumeration.
    switch (state) {
        case PlexTimelineState::buffering:
            return QStringLiteral("buffering");
        case PlexTimelineState::playing:
            return QStringLiteral("playing");
        case PlexTimelineState::paused:
            return QStringLiteral("paused");
        case PlexTimelineState::stopped:
            break;
    }
    return QStringLiteral("stopped");
}

// Applying it twice changes nothing: "42" gives "/library/metadata/42", and that path comes back
// as it is.
QString metadataPath(const QString& ratingKey)
{
    const QString prefix = QStringLiteral("/library/metadata/");
    return ratingKey.startsWith(prefix) ? ratingKey : prefix + ratingKey;
}

PlexUserStateClient::PlexUserStateClient(const PlexHttpClient& http, const PlexClientConfig& config,
                                         const Logger& logger)
    : _http(http), _config(config), _logger(logger)
{
}

// The item is named twice, as a metadata path in "key" and as given in "ratingKey". A server
// without a connection makes serverTarget throw, which reaches the caller through the awaited
// task.
QCoro::Task<> PlexUserStateClient::setWatched(PlexServer server, QString ratingKey) const
{
    const PlexTarget target = serverTarget(server, QStringLiteral("/:/scrobble"),
                                           QueryPairs{{QStringLiteral("key"), metadataPath(ratingKey)},
                                                      {QStringLiteral("identifier"), _config.libraryIdentifier},
                                                      {QStringLiteral("ratingKey"), ratingKey}});
    co_await _http.post(target);
}

QCoro::Task<> PlexUserStateClient::updateTimeline(PlexServer server, QString ratingKey, qint64 durationMs,
                                                  QueryPairs extraPairs, std::optional<QString> keyPath,
                                                  qint64 positionMs, PlexTimelineState state) const
{
    // The position goes out under both "time" and "playbackTime". An extra pair named "time"
    // replaces only the first, so a caller overriding the position has to pass both.
    QueryPairs query{{QStringLiteral("ratingKey"), ratingKey},
                     {QStringLiteral("key"), keyPath.value_or(metadataPath(ratingKey))},
                     {QStringLiteral("identifier"), _config.libraryIdentifier},
                     {QStringLiteral("state"), timelineStateText(state)},
                     {QStringLiteral("time"), QString::number(positionMs)},
                     {QStringLiteral("duration"), QString::number(durationMs)},
                     {QStringLiteral("playbackTime"), QString::number(positionMs)},
                     {QStringLiteral("hasMDE"), QStringLiteral("1")}};
    for (auto& [name, value] : extraPairs) {
        // The search also covers extras already appended, so names stay unique and the last value
        // wins: extras a=1, a=2 send only a=2. The name is moved only after the search has
        // finished with it.
        const auto same =
            std::find_if(query.begin(), query.end(), [&name](const auto& pair) { return pair.first == name; });
        if (same != query.end())
            same->second = std::move(value);
        else
            query.emplace_back(std::move(name), std::move(value));
    }
    const PlexTarget target = serverTarget(server, QStringLiteral("/:/timeline"), query);
    _logger.printRaw(QStringLiteral("[plex.user_state] timeline GET: ") + target.uri.toString());
    co_await _http.get(target);
}

}  // namespace korvid::plex
