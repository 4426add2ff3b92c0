/*
 * Picks one of a server's listed connections for playback, trusting a saved address only while it
 * still matches one of them and otherwise taking the lowest preferenceRank.
 */
#include "app/plex_client/playback_connection.h"

#include "app/plex_client/plex_service.h"

#include <algorithm>

namespace korvid::plex {

namespace {

// 0 is tried first: local before direct before relayed, each secure before plain.
int preferenceRank(const PlexConnection& connection)
{
    // Doubling lets reach outweigh security: local and plain is 0 * 2 + 1 = 1, ahead of direct and
    // secure at 1 * 2 + 0 = 2. A connection marked both local and relay counts as local.
    const int reach = connection.local ? 0 : (connection.relay ? 2 : 1);
    return reach * 2 + (connection.isSecure() ? 0 : 1);
}

}  // namespace

std::optional<PlexConnection> playbackConnection(const PlexService& service, const PlexServer& server)
{
    const std::vector<PlexConnection>& connections = server.connections;
    if (const std::optional<QString> saved = service.getSavedConnectionUri(server.clientIdentifier);
        saved && !saved->isEmpty()) {
        const auto stored = std::find_if(connections.begin(), connections.end(),
                                         [&](const PlexConnection& c) { return c.uri.toString() == *saved; });
        if (stored != connections.end())
            return *stored;
    }
    // min_element returns the first of equal ranks, so the server's own order breaks ties; it
    // yields end() only for an empty list.
    const auto best = std::min_element(
        connections.begin(), connections.end(),
        [](const PlexConnection& a, const PlexConnection& b) { return preferenceRank(a) < preferenceRank(b); });
    if (best == connections.end())
        return std::nullopt;
    return *best;
}

}  // namespace korvid::plex
