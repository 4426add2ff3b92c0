#pragma once

#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::plex_ui {

// The address of a server's picture: an absolute "http…" path as it is, else the path joined to the server's
// preferred connection. The token goes only to one of the server's own connections (scheme, host and port) that may
// carry it (connection_policy.h), and it is the server's own access token when it has one, else `accountToken`, so a
// server shared by someone else never sees the account's token. An address that already names a token keeps it.
// None for an empty path, an address that does not parse, or a path on a server without a connection.
[[nodiscard]] std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& path, const plex::PlexServer& server,
                                                 const std::optional<QString>& accountToken);

// A library item's artwork: its thumb, else its art, on the item's server as above. An item without a server keeps
// only an absolute address, without a token.
[[nodiscard]] std::optional<QUrl> plexArtworkAddress(const plex::PlexItem& item,
                                                     const std::optional<QString>& accountToken);

}  // namespace korvid::plex_ui
