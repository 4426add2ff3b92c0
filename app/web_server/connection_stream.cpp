/*
 * Reads and writes one socket while holding each request head to a deadline and a size. The order
 * per request is awaitRequest(), beginRequest(), then reads: read() refills the buffer when it is
 * empty, and passHead() inspects the bytes handed out. Once _headBroken is set nothing clears it,
 * so every later read fails and awaitRequest() refuses further requests. The buffer outlives a
 * request, so early bytes of the next one are kept for it.
 */
#include "app/web_server/connection_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvid::web {

namespace {

constexpr std::uint32_t kBlankLine = 0x0d0a0d0a;  // "\r\n\r\n"

bool pollFor(int socket, short events, std::chrono::milliseconds wait)
{
    pollfd entry{socket, events, 0};
    int ready = 0;
    do {
        // poll() takes a negative time as "wait for ever", so a deadline already past is raised to
        // 0. An interrupted poll starts again with the full wait.
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void describe(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // The numeric flags avoid name lookups, which could block the worker. On failure ip and port
    // keep the caller's values.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits) : _socket(socket), _limits(limits) {}

bool ConnectionStream::awaitRequest(const std::function<bool()>& stopping)
{
    const auto until = std::chrono::steady_clock::now() + _limits.timeout;
    while (!_headBroken && !stopping()) {
        // Buffered bytes count first, since poll() cannot see what was already taken from the
        // socket. Waiting in short slices lets a stop be noticed long before the time-out.
        if (hasBuffered() || waitReadable(kStopCheck))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
    return false;
}

void ConnectionStream::beginRequest()
{
    _inHead = true;
    _headEnds = std::chrono::steady_clock::now() + _limits.headDeadline;
    _headRead = 0;
    // Cleared so that bytes from an earlier head cannot complete a blank line with the first bytes
    // of this one.
    _lastFour = 0;
}

bool ConnectionStream::waitReadable(std::chrono::milliseconds wait) const
{
    return pollFor(_socket, POLLIN, wait);
}

std::chrono::milliseconds ConnectionStream::readWait() const
{
    std::chrono::milliseconds wait = _limits.timeout;
    if (_headBroken)
        return std::chrono::milliseconds(0);
    if (_inHead) {
        // The shorter limit wins: with a 5 s time-out and a 10 s deadline, a read starting 8 s
        // into the head waits 2 s. Past the deadline the result is zero or negative, and
        // is_readable() then refuses without polling.
        wait = std::min(
            wait, std::chrono::duration_cast<std::chrono::milliseconds>(_headEnds - std::chrono::steady_clock::now()));
    }
    return wait;
}

bool ConnectionStream::is_readable() const
{
    return hasBuffered() || (readWait().count() > 0 && waitReadable(readWait()));
}

bool ConnectionStream::is_writable() const
{
    return pollFor(_socket, POLLOUT, _limits.timeout);
}

// Counts the head's bytes as they are handed out; false once the head is over its size or past its deadline.
bool ConnectionStream::passHead(const char* bytes, std::size_t count)
{
    // Counting stops at the blank line, so a body is not held to the head's size. With a limit of
    // 8192, byte 8192 still passes and byte 8193 breaks the head.
    for (std::size_t i = 0; i < count && _inHead; ++i) {
        _lastFour = (_lastFour << 8) | static_cast<unsigned char>(bytes[i]);
        if (++_headRead > _limits.headBytes)
            _headBroken = true;
        if (_lastFour == kBlankLine)
            _inHead = false;
    }
    if (_inHead && std::chrono::steady_clock::now() >= _headEnds)
        _headBroken = true;
    return !_headBroken;
}

// A head that fails to arrive (its deadline passed, a read timed out, the peer stopped) ends the connection: the
// library answers it 400 and would otherwise wait for a next head on the same connection, with a fresh deadline.
ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    if (!hasBuffered()) {
        if (!is_readable()) {
            // Only a failure inside a head marks it broken; one while reading a body is just
            // returned to the caller.
            _headBroken = _headBroken || _inHead;
            return -1;
        }
        ssize_t got = 0;
        do {
            got = ::recv(_socket, _buffer.data(), _buffer.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            _headBroken = _headBroken || _inHead;
            return got;
        }
        _offset = 0;
        _size = static_cast<std::size_t>(got);
    }
    // The caller may ask for less than is buffered. The rest stays for later reads and is not yet
    // counted by passHead().
    const std::size_t count = std::min(size, _size - _offset);
    std::memcpy(ptr, _buffer.data() + _offset, count);
    _offset += count;
    return passHead(ptr, count) ? static_cast<ssize_t>(count) : -1;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    if (!is_writable())
        return -1;
    ssize_t sent = 0;
    do {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends
        // the process by default. The result may be less than size.
        sent = ::send(_socket, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, length, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, length, ip, port);
}

}  // namespace korvid::web
