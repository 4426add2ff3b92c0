/*
 * Chooses which of a Plex server's addresses to try first. A stored choice wins as long as the
 * server still lists it; otherwise the addresses are ranked by nearness and encryption, and the
 * best rank that has a match decides.
 */
#include "app/plex_ui/connection_pick.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_service.h"

#include <array>
#include <functional>

namespace korvid::plex_ui {

std::optional<plex::PlexConnection> autoConnection(const plex::PlexServer& server)
{
    using plex::PlexConnection;
    const auto local = [](const PlexConnection& c) {
        return plex::isLocalConnection(c);
    };
    // Being local is tested first, so a local connection flagged as a relay still ranks as local,
    // and the three groups never overlap.
    const auto direct = [](const PlexConnection& c) {
        return !plex::isLocalConnection(c) && !c.relay;
    };
    const auto relay = [](const PlexConnection& c) {
        return !plex::isLocalConnection(c) && c.relay;
    };
    const auto secure = [](const PlexConnection& c) {
        return c.isSecure();
    };
    const std::array<std::function<bool(const PlexConnection&)>, 6> order{
        [&](const PlexConnection& c) { return local(c) && secure(c); },
        local,
        [&](const PlexConnection& c) { return direct(c) && secure(c); },
        [&](const PlexConnection& c) { return relay(c) && secure(c); },
        direct,
        relay,
    };
    // Each rank looks through all connections before the next rank is tried, so list order matters
    // just within one rank. With a plain direct address listed first and a secure relay second,
    // the relay is returned: it matches the fourth rank, the direct one the fifth.
    for (const auto& wanted : order) {
        for (const PlexConnection& connection : server.connections) {
            if (wanted(connection))
                return connection;
        }
    }
    if (server.connections.empty())
        return std::nullopt;
    return server.connections.front();
}

std::optional<plex::PlexConnection> pickPlexConnection(const plex::PlexService& service, const plex::PlexServer& server)
{
    // The comparison is on exact address text, so a stored address that differs in port or scheme,
    // or that the server no longer lists, is passed over for the automatic choice.
    if (const std::optional<QString> saved = service.getSavedConnectionUri(server.clientIdentifier);
        saved && !saved->isEmpty()) {
        for (const plex::PlexConnection& connection : server.connections) {
            if (connection.uri.toString() == *saved)
                return connection;
        }
    }
    return autoConnection(server);
}

}  // namespace korvid::plex_ui
