#pragma once

#include "app/plex_client/plex_server.h"

#include <optional>

namespace korvid::plex {

class PlexService;

// The connection a playback of the server uses: the server's stored address when one of its connections has
// exactly that address text, else the first in the server's order of: local and secure, local, direct and secure,
// direct, relayed and secure, relayed. None for a server without connections.
std::optional<PlexConnection> playbackConnection(const PlexService& service, const PlexServer& server);

}  // namespace korvid::plex
