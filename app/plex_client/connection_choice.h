#pragma once

#include "app/plex_client/plex_server.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid::plex {

// One connection that answered the speed test, and how long it took.
struct ConnectionTiming {
    PlexConnection connection;
    qint64 elapsedMs = 0;
};

enum class ConnectionKind { local, remote, relay };

struct ConnectionChoice {
    ConnectionTiming timing;
    ConnectionKind kind = ConnectionKind::remote;
};

// A local connection less than this much slower than the fastest is preferred to it; so is a remote one to a
// relay.
inline constexpr qint64 kPreferWithinMs = 200;

// Picks among the connections that answered: the first local, remote and relay connection by speed (equal times
// keep the given order); the local one when within kPreferWithinMs of the fastest, else the remote one under the
// same rule, unless it is plain HTTP and a secure relay answered; else the relay. None when nothing answered.
std::optional<ConnectionChoice> chooseConnection(std::vector<ConnectionTiming> answered, const QString& relaySuffix);

// "LOCAL", "REMOTE" or "RELAY", as the log shows it.
QString connectionKindName(ConnectionKind kind);

}  // namespace korvid::plex
