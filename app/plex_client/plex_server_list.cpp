#include "app/plex_client/plex_server_list.h"

namespace korvid::plex {

QCoro::Task<std::vector<PlexServer>> PlexServerList::servers(const PlexDirectoryClient& directory)
{
    if (_servers) {
        // A copy of its own: QCoro's co_return of a non-const lvalue moves from it, which would empty the list.
        std::vector<PlexServer> kept = *_servers;
        co_return kept;
    }
    co_return co_await renew(directory);
}

QCoro::Task<std::vector<PlexServer>> PlexServerList::renew(const PlexDirectoryClient& directory)
{
    const std::uint64_t generation = ++_generation;
    std::vector<PlexServer> listed = co_await directory.listResources();
    // A forget() while the account service answered: that answer may be the one that failed.
    if (generation == _generation)
        _servers = listed;
    co_return listed;
}

void PlexServerList::forget()
{
    _servers.reset();
    ++_generation;
}

}  // namespace korvid::plex
