#pragma once

#include "app/plex_client/plex_server.h"

#include <QString>

namespace korvid::plex {

// How the live-TV client addresses a server, from the host of its preferred connection.

// True for a host written as four dotted groups of one to three digits.
bool isDottedQuad(const QString& host);
// A dotted quad in 10/8, 192.168/16 or 172.16/12; loopback and link-local are not private here.
bool isPrivateDottedQuad(const QString& host);

// Whether the short "/livetv/dvrs" paths go first: for a numeric host or a relay host (which serve them), not for
// a host name. False for a server without connections.
bool preferShortPaths(const PlexServer& server, const QString& relaySuffix);

// "lan" or "wan", as the transcoder is told where the player is: a private numeric host or a host name outside
// the relay is "lan"; anything else, or a server without connections, "wan".
QString computeLocation(const PlexServer& server, const QString& relaySuffix);

}  // namespace korvid::plex
