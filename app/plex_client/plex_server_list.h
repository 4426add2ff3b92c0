#pragma once

#include "app/plex_client/directory_client.h"
#include "app/plex_client/plex_server.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvid::plex {

// The account's servers as the window last listed them. Opening a library grid or searching takes the servers from
// here rather than asking the account service each time; the list is asked for again once it is forgotten (a
// request to one of its servers failed) or renewed (the server management, the setup wizard). GUI thread only.
class PlexServerList {
public:
    // The kept list; without one the account service's, kept from then on. A failure reaches the caller and keeps
    // nothing.
    QCoro::Task<std::vector<PlexServer>> servers(const PlexDirectoryClient& directory);
    // The account service's list, kept in place of the old one.
    QCoro::Task<std::vector<PlexServer>> renew(const PlexDirectoryClient& directory);
    // The next servers() asks the account service; a listing still running keeps nothing.
    void forget();
    [[nodiscard]] bool holdsServers() const { return _servers.has_value(); }

private:
    std::optional<std::vector<PlexServer>> _servers;
    std::uint64_t _generation = 0;
};

}  // namespace korvid::plex
