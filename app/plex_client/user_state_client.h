#pragma once

#include "app/plex_client/plex_client_config.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/server_uri.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid {
class Logger;
}

namespace korvid::plex {

enum class PlexTimelineState { buffering, playing, paused, stopped };

// "buffering", "playing", "paused" or "stopped".
QString timelineStateText(PlexTimelineState state);

// "/library/metadata/<key>", or the key itself when it already is that path.
QString metadataPath(const QString& ratingKey);

// Reports what the user watches: the watched mark and the timeline. Errors of the request reach the caller.
// GUI thread; the HTTP client, configuration and logger outlive it.
class PlexUserStateClient {
public:
    PlexUserStateClient(const PlexHttpClient& http, const PlexClientConfig& config, const Logger& logger);

    QCoro::Task<> setWatched(PlexServer server, QString ratingKey) const;
    // `extraPairs` (the playback's session ids) follow the standard pairs; one with a standard name replaces its
    // value in place.
    QCoro::Task<> updateTimeline(PlexServer server, QString ratingKey, qint64 durationMs, QueryPairs extraPairs,
                                 std::optional<QString> keyPath, qint64 positionMs, PlexTimelineState state) const;

private:
    const PlexHttpClient& _http;
    const PlexClientConfig& _config;
    const Logger& _logger;
};

}  // namespace korvid::plex
