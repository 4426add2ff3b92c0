#pragma once

#include "app/plex_client/plex_server.h"

#include <optional>

namespace korvid::plex {
class PlexService;
}

namespace korvid::plex_ui {

// The automatic choice among a server's connections: local and secure, local, direct and secure, relayed and
// secure, direct, relayed, else the first; a secure relay goes before a plain remote address, which would carry the
// token in clear. None without connections.
std::optional<plex::PlexConnection> autoConnection(const plex::PlexServer& server);

// The connection to try first: the server's stored address when one of its connections has exactly that address
// text, else the automatic choice.
std::optional<plex::PlexConnection> pickPlexConnection(const plex::PlexService& service,
                                                       const plex::PlexServer& server);

}  // namespace korvid::plex_ui
