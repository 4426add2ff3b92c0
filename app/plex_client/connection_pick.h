#pragma once

#include "app/plex_client/plex_server.h"

#include <optional>

namespace korvid::plex {

class PlexService;

// The automatic choice among a server's connections, by the connection's own local and relay flags: the first in
// the server's order that is local and secure, else local, else direct and secure, else relayed and secure, else
// direct, else relayed. A secure relay goes before a plain remote address: over that the token may not travel
// (connection_policy.h), so the server could not be used. None for a server without connections.
std::optional<PlexConnection> autoConnection(const PlexServer& server);

// The connection every Plex screen and playback uses first: the server's stored address when one of its
// connections has exactly that address text, else the automatic choice.
std::optional<PlexConnection> pickPlexConnection(const PlexService& service, const PlexServer& server);

}  // namespace korvid::plex
