#pragma once

#include "app/web_server/connection_limits.h"

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvid::web {

// The connections open now, in all and per client address, shared by the servers of one front. Any thread.
class OpenConnections {
public:
    // Counts a connection from `address`; false when it is past either cap (it is counted all the same, until
    // leave()).
    bool enter(const std::string& address, const ConnectionLimits& limits);
    void leave(const std::string& address);
    [[nodiscard]] int total() const;

private:
    mutable std::mutex _mutex;
    int _total = 0;
    std::unordered_map<std::string, int> _perAddress;
};

// A cpp-httplib server that serves each accepted connection through a ConnectionStream, answering without the
// delay small writes would wait for the peer's acknowledgement, and holds at most `limits.connections` open
// together with the servers sharing its count (one per bound address), `limits.connectionsPerAddress` of them from
// one client address; a connection past a cap is closed at once, before anything is read from it.
class GuardedServer final : public httplib::Server {
public:
    GuardedServer(const ConnectionLimits& limits, std::shared_ptr<OpenConnections> openConnections);

    // Binds `host` at `port` (0: one the system picks) with room for a burst of connections waiting to be
    // accepted; the bound port, or -1.
    int bindTo(const std::string& host, int port);

private:
    ConnectionLimits _limits;
    std::shared_ptr<OpenConnections> _open;

    bool process_and_close_socket(socket_t sock) override;
    bool serve(socket_t sock);
};

}  // namespace korvid::web
