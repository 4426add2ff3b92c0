/*
 * Sorts the answered connections by time, keeps the first one found for each kind, and then weighs
 * the kinds against the fastest time of all. Nearness to the fastest decides for local and remote;
 * a relay is the fallback, whatever its own time.
 */
#include "app/plex_client/connection_choice.h"

#include "app/plex_client/connection_policy.h"

#include <algorithm>

namespace korvid::plex {

std::optional<ConnectionChoice> chooseConnection(std::vector<ConnectionTiming> answered, const QString& relaySuffix)
{
    if (answered.empty())
        return std::nullopt;
    std::stable_sort(answered.begin(), answered.end(),
                     [](const ConnectionTiming& a, const ConnectionTiming& b) { return a.elapsedMs < b.elapsedMs; });
    // The common yardstick for every kind, readable only because an empty list has already
    // returned.
    const qint64 fastest = answered.front().elapsedMs;
    std::optional<ConnectionTiming> local;
    std::optional<ConnectionTiming> remote;
    std::optional<ConnectionTiming> relay;
    for (const ConnectionTiming& timing : answered) {
        if (!local && isLocalConnection(timing.connection))
            local = timing;
        else if (isRelayConnection(timing.connection, relaySuffix)) {
            if (!relay)
                relay = timing;
        } else if (!remote) {
            remote = timing;
        }
    }
    // The limit is exclusive: with a fastest time of 40 ms, a candidate at 239 ms is close enough
    // and one at 240 ms is not.
    const auto closeToFastest = [fastest](const std::optional<ConnectionTiming>& candidate) {
        return candidate && candidate->elapsedMs - fastest < kPreferWithinMs;
    };
    if (closeToFastest(local))
        return ConnectionChoice{*local, ConnectionKind::local};
    // Plain HTTP across the internet would expose the traffic; a secure relay is the better road.
    const bool secureRelay = relay && relay->connection.isSecure();
    // A plain remote connection gives way only to a secure relay; with a plain relay or none it is
    // still chosen.
    if (closeToFastest(remote) && (remote->connection.isSecure() || !secureRelay))
        return ConnectionChoice{*remote, ConnectionKind::remote};
    if (relay)
        return ConnectionChoice{*relay, ConnectionKind::relay};
    return ConnectionChoice{remote ? *remote : *local, remote ? ConnectionKind::remote : ConnectionKind::local};
}

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
        case ConnectionKind::local:
            return QStringLiteral("LOCAL");
        case ConnectionKind::remote:
            return QStringLiteral("REMOTE");
        case ConnectionKind::relay:
            break;
    }
    return QStringLiteral("RELAY");
}

}  // namespace korvid::plex
