#pragma once

#include "app/plex_client/plex_server.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::plex_ui {

// The address of a server's picture: an absolute "http…" thumb as it is, else the path joined to the server's
// preferred connection. The token goes only to that connection's own scheme, host and port, and only where the
// connection may carry it: the server's own access token when it has one (a shared server never sees the account's),
// else `accountToken`. An address that already names a token keeps it. None for an empty thumb, an address that
// does not parse, or a path on a server without a connection.
[[nodiscard]] std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& thumb, const plex::PlexServer& server,
                                                 const std::optional<QString>& accountToken);

}  // namespace korvid::plex_ui
