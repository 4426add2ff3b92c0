#pragma once

#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::plex {

// The address of a server's picture: an absolute "http…" path as it is, else the path joined to the server's
// preferred connection (a picture's own query stays a query). The token is the one the server may be sent at that
// address (server_token.h): only on one of its own connections that may carry one, its own access token first, the
// account's only for a server the account owns. An address that already names a token keeps it. None for an empty
// path, an address that does not parse, or a path on a server without a connection. Never logged: it may hold a
// token.
[[nodiscard]] std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& path, const PlexServer& server,
                                                 const std::optional<QString>& accountToken);

// A library item's artwork: its thumb, else its art, on the item's server as above. An item without a server keeps
// only an absolute address, without a token.
[[nodiscard]] std::optional<QUrl> plexArtworkAddress(const PlexItem& item, const std::optional<QString>& accountToken);

}  // namespace korvid::plex
