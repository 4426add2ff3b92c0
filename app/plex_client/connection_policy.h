#pragma once

#include "app/plex_client/plex_server.h"

#include <QString>

namespace korvid::plex {

// True for "localhost" and loopback, private (RFC 1918), link-local and unique-local IP addresses; a host name is
// never private, whatever it may resolve to.
bool isLoopbackOrPrivateHost(const QString& host);

// The stored token travels only where nobody on the way can read it: over HTTPS, or to a connection the service
// flags as local whose host is loopback or private. Plain HTTP to any other host goes without it.
bool mayCarryToken(const PlexConnection& connection);

// Local: flagged by the service, or on a loopback or private host.
bool isLocalConnection(const PlexConnection& connection);
// Relay: flagged by the service, or a host under the relay suffix.
bool isRelayConnection(const PlexConnection& connection, const QString& relaySuffix);

}  // namespace korvid::plex
