#pragma once

#include "app/web_server/connection_limits.h"

#include <httplib.h>

#include <atomic>
#include <memory>

namespace korvid::web {

// A cpp-httplib server that serves each accepted connection through a ConnectionStream and holds at most
// `limits.connections` open together with the servers sharing its count (one per bound address); a connection
// past the cap is closed at once, before anything is read from it.
class GuardedServer final : public httplib::Server {
public:
    GuardedServer(const ConnectionLimits& limits, std::shared_ptr<std::atomic<int>> openConnections);

    // Binds `host` at `port` (0: one the system picks) with room for a burst of connections waiting to be
    // accepted; the bound port, or -1.
    int bindTo(const std::string& host, int port);

private:
    ConnectionLimits _limits;
    std::shared_ptr<std::atomic<int>> _open;

    bool process_and_close_socket(socket_t sock) override;
    bool serve(socket_t sock);
};

}  // namespace korvid::web
