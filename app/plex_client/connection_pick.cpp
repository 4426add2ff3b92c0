#include "app/plex_client/connection_pick.h"

#include "app/plex_client/plex_service.h"

#include <algorithm>

namespace korvid::plex {

namespace {

// 0 is tried first: local, then direct and secure, then relayed and secure, then the plain remote ones; local and
// direct each secure before plain.
int preferenceRank(const PlexConnection& connection)
{
    if (connection.local)
        return connection.isSecure() ? 0 : 1;
    if (connection.isSecure())
        return connection.relay ? 3 : 2;
    return connection.relay ? 5 : 4;
}

}  // namespace

std::optional<PlexConnection> autoConnection(const PlexServer& server)
{
    const std::vector<PlexConnection>& connections = server.connections;
    // min_element keeps the first of equals, so the server's order decides within a rank.
    const auto best = std::min_element(
        connections.begin(), connections.end(),
        [](const PlexConnection& a, const PlexConnection& b) { return preferenceRank(a) < preferenceRank(b); });
    if (best == connections.end())
        return std::nullopt;
    return *best;
}

std::optional<PlexConnection> pickPlexConnection(const PlexService& service, const PlexServer& server)
{
    const std::vector<PlexConnection>& connections = server.connections;
    if (const std::optional<QString> saved = service.getSavedConnectionUri(server.clientIdentifier);
        saved && !saved->isEmpty()) {
        const auto stored = std::find_if(connections.begin(), connections.end(),
                                         [&](const PlexConnection& c) { return c.uri.toString() == *saved; });
        if (stored != connections.end())
            return *stored;
    }
    return autoConnection(server);
}

}  // namespace korvid::plex
