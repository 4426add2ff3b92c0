#include "app/web_server/guarded_server.h"

#include "app/web_server/connection_stream.h"

#include <sys/socket.h>
#include <unistd.h>

namespace korvid::web {

namespace {

// Holds one place under the cap while it lives, if there was one.
class ConnectionSlot {
public:
    ConnectionSlot(std::atomic<int>& open, int cap) : _open(open), _admitted(_open.fetch_add(1) < cap) {}
    ~ConnectionSlot() { _open.fetch_sub(1); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    [[nodiscard]] bool admitted() const { return _admitted; }

private:
    std::atomic<int>& _open;
    bool _admitted;
};

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits, std::shared_ptr<std::atomic<int>> openConnections)
    : _limits(limits), _open(std::move(openConnections))
{
    new_task_queue = [workers = limits.workers] {
        return new httplib::ThreadPool(static_cast<std::size_t>(workers));
    };
    // The library's default lets a second process listen on the same port (SO_REUSEPORT), and the system then hands
    // each connection to either: a second korvid must find the port taken and move to its next candidate.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
}

int GuardedServer::bindTo(const std::string& host, int port)
{
    if (port == 0)
        port = bind_to_any_port(host);
    else if (!bind_to_port(host, port))
        return -1;
    // The library listens with a queue of five: a page opening its connections together, or a burst past the cap
    // that is about to be closed, would have the system drop connection requests and the clients retry a second
    // later. Listening again on a bound socket only widens its queue.
    if (port > 0)
        ::listen(svr_sock_, SOMAXCONN);
    return port;
}

// Runs on a worker for each accepted socket, in place of the library's own loop.
bool GuardedServer::process_and_close_socket(socket_t sock)
{
    const ConnectionSlot slot(*_open, _limits.connections);
    const bool served = slot.admitted() && serve(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

// Requests one after another on a kept-alive connection, as the library does, until the client stops, the
// server stops or the keep-alive count runs out.
bool GuardedServer::serve(socket_t sock)
{
    ConnectionStream stream(sock, _limits);
    const auto stopping = [this] {
        return svr_sock_ == INVALID_SOCKET;
    };
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && stream.awaitRequest(stopping); --left) {
        stream.beginRequest();
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed)
            break;
    }
    return served;
}

}  // namespace korvid::web
