/*
 * Sends prepared control packets to a tuner device over a blocking exchange on a separate thread,
 * so the caller returns at once. A thread connects, sends everything, then waits until enough
 * whole reply packets have arrived or the time is up. The threads are kept in a list under a mutex
 * until waitForAll joins them, at the latest when the process-wide instance is destroyed.
 */
#include "app/sources/closing_releases.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace korvid::homerun {

namespace {

// Also bounds each wait for room to send, not just the connecting.
constexpr int kConnectMs = 1000;
constexpr int kRepliesMs = 1000;

// Whole packets in the bytes received: each is its 4-byte header, its payload and its CRC.
int packetsIn(const QByteArray& received)
{
    int packets = 0;
    qsizetype at = 0;
    while (received.size() - at >= 4) {
        const auto high = static_cast<unsigned char>(received[at + 2]);
        const auto low = static_cast<unsigned char>(received[at + 3]);
        // The length is big-endian and leaves out header and CRC: length bytes 01 02 mean 258 of
        // payload and 266 in all. The unsigned casts keep bytes from 0x80 up from turning
        // negative.
        const qsizetype whole = 8 + ((high << 8) | low);
        if (received.size() - at < whole)
            break;
        at += whole;
        ++packets;
    }
    return packets;
}

// A non-blocking connect returns at once with EINPROGRESS, so the poll can set the time limit. The
// socket turns writable on failure too; SO_ERROR tells which it was.
bool connectWithin(int fd, const sockaddr_in& address)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        return false;
    pollfd writable{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    return ::poll(&writable, 1, kConnectMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           error == 0;
}

// The socket is non-blocking by now, so send may take just a part; the loop goes on from there.
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, kConnectMs) != 1)
            return false;
        // Without MSG_NOSIGNAL, a connection closed by the device would raise SIGPIPE and by
        // default end the process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Counts replies without looking at what they say. One deadline covers them all: the time left is
// worked out anew for each poll, so a device that trickles bytes cannot stretch the wait.
void awaitReplies(int fd, int replies)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRepliesMs);
    QByteArray received;
    while (packetsIn(received) < replies) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1)
            return;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, n);
    }
}

void release(quint32 device, quint16 port, const QByteArray& packets, int replies)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(device);
    address.sin_port = htons(port);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    if (connectWithin(fd, address) && sendAll(fd, packets))
        awaitReplies(fd, replies);
    else
        std::fprintf(stderr, "Could not free a tuner of a closing window: the device did not answer\n");
    ::close(fd);
}

}  // namespace

ClosingReleases& ClosingReleases::process()
{
    // Built on first use and destroyed at exit, where the destructor joins what is still running.
    static ClosingReleases releases;
    return releases;
}

ClosingReleases::~ClosingReleases()
{
    waitForAll();
}

void ClosingReleases::start(const QHostAddress& device, quint16 port, QByteArray packets, int replies)
{
    // The thread gets its own copies of the address, port and packets, so the caller's may go at
    // once. A finished thread stays in the list until it is joined.
    const std::lock_guard lock(_mutex);
    _running.emplace_back(release, device.toIPv4Address(), port, std::move(packets), replies);
}

void ClosingReleases::waitForAll()
{
    // The list is swapped out under the lock and joined outside it, so start is not held up
    // meanwhile. A thread added after the swap is left for the next call.
    std::vector<std::thread> running;
    {
        const std::lock_guard lock(_mutex);
        running.swap(_running);
    }
    for (std::thread& thread : running)
        thread.join();
}

}  // namespace korvid::homerun
