#include "app/web_server/guarded_server.h"

#include "app/web_server/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvid::web {

namespace {

// Holds one place under the caps while it lives, if there was one.
class ConnectionSlot {
public:
    ConnectionSlot(OpenConnections& open, std::string address, const ConnectionLimits& limits)
        : _open(open), _address(std::move(address)), _admitted(_open.enter(_address, limits))
    {
    }
    ~ConnectionSlot() { _open.leave(_address); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    [[nodiscard]] bool admitted() const { return _admitted; }

private:
    OpenConnections& _open;
    std::string _address;
    bool _admitted;
};

// The client's address as text, or "" when the socket cannot tell.
std::string peerAddress(socket_t sock)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[INET6_ADDRSTRLEN] = {};
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

bool OpenConnections::enter(const std::string& address, const ConnectionLimits& limits)
{
    const std::lock_guard lock(_mutex);
    const bool admitted = _total < limits.connections && _perAddress[address] < limits.connectionsPerAddress;
    ++_total;
    ++_perAddress[address];
    return admitted;
}

void OpenConnections::leave(const std::string& address)
{
    const std::lock_guard lock(_mutex);
    --_total;
    if (const auto found = _perAddress.find(address); found != _perAddress.end() && --found->second <= 0)
        _perAddress.erase(found);
}

int OpenConnections::total() const
{
    const std::lock_guard lock(_mutex);
    return _total;
}

GuardedServer::GuardedServer(const ConnectionLimits& limits, std::shared_ptr<OpenConnections> openConnections)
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
    const ConnectionSlot slot(*_open, peerAddress(sock), _limits);
    // Head and body go out in separate small writes; without this the second waits for the peer's delayed
    // acknowledgement of the first, some 40 ms on every request of a kept-alive connection.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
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
