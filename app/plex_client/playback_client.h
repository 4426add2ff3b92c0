#pragma once

#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_library.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace korvid::plex {

// How the player fetches one item: the address and the headers it must send.
struct PlexPlayPlan {
    QUrl uri;
    PlexHeaders headers;
};

// A started transcoder stream.
struct PlexStream {
    QString sessionId;
    QUrl uri;
    PlexHeaders headers;
};

// Decides how the native player fetches a library item: the part's own address on the media server, or the
// server's universal transcoder. An address and its headers carry only the token the server may be sent there
// (server_token.h); an absolute part address on another host carries none. Nothing is requested here. GUI thread.
class PlexPlaybackClient {
public:
    using SessionIds = std::function<QString()>;

    // `newSession` makes the transcoder's session ids (version-4 UUIDs in the app).
    PlexPlaybackClient(const PlexHttpClient& http, SessionIds newSession);

    // Throws PlexMissingItemException "Item has no playable media parts" for an item without parts, and
    // PlexMissingConnectionException for a server without connections.
    [[nodiscard]] PlexPlayPlan planPlayback(const PlexItem& item) const;
    // Throws PlexMissingItemException "Item has no media parts for transcode" for an item without parts.
    [[nodiscard]] PlexStream startUniversalTranscode(const PlexItem& item) const;

    // A stored play address (kept without its token) with the token added back as planPlayback would; an address
    // that may carry none stays as it is.
    [[nodiscard]] QUrl withToken(const QUrl& address, const PlexServer& server) const;

private:
    const PlexHttpClient& _http;
    SessionIds _newSession;
};

}  // namespace korvid::plex
