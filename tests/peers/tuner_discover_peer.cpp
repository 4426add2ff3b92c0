/*
 * Answers UDP discover requests from a single thread, which waits on its socket and a wake pipe.
 * Each datagram received is recorded before it is judged, and the options decide whether the reply
 * is whole, spoilt or absent. start() binds and launches the thread; stop() wakes it, joins it and
 * only then closes the descriptors.
 */
#include "tuner_discover_peer.h"

#include "tuner_control_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace korvid::peers {

namespace {

// Tag, length 4, then the value high byte first: the default device id ends the item as 10 50 AB
// CD.
std::string u32Item(char tag, std::uint32_t value)
{
    std::string item{tag, char(4)};
    for (int shift = 24; shift >= 0; shift -= 8)
        item.push_back(static_cast<char>((value >> shift) & 0xff));
    return item;
}

}  // namespace

TunerDiscoverPeer::TunerDiscoverPeer(TunerDiscoverOptions options) : _options(options) {}

TunerDiscoverPeer::~TunerDiscoverPeer()
{
    stop();
}

int TunerDiscoverPeer::start()
{
    _fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(_wakeFds) != 0)
        throw std::runtime_error("tuner discover stand-in: cannot bind 127.0.0.1");
    _thread = std::thread([this] { serve(); });
    return ntohs(address.sin_port);
}

void TunerDiscoverPeer::stop()
{
    // Lets stop() be called again, or without a start(), with no effect.
    if (!_thread.joinable())
        return;
    const char wake = 0;
    (void)::write(_wakeFds[1], &wake, 1);
    _thread.join();
    for (const int fd : {_fd, _wakeFds[0], _wakeFds[1]})
        ::close(fd);
}

void TunerDiscoverPeer::serve()
{
    for (;;) {
        pollfd fds[2] = {{_wakeFds[0], POLLIN, 0}, {_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        char buffer[2048];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n = ::recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0)
            continue;
        const std::string datagram(buffer, static_cast<std::size_t>(n));
        {
            // Both lists grow under one lock, so equal indexes describe the same datagram.
            const std::lock_guard lock(_mutex);
            _datagrams.push_back(datagram);
            _senderPorts.push_back(ntohs(sender.sin_port));
        }
        // Byte 1 is the low half of the big-endian type field; the length check keeps an empty or
        // one-byte datagram from being read past its end.
        if (datagram.size() < 2 || datagram[1] != 2 || _options.reply == TunerDiscoverOptions::Reply::None)
            continue;
        const std::uint16_t type = _options.reply == TunerDiscoverOptions::Reply::OtherType ? 5 : 3;
        // Two items of 6 bytes plus 8 of framing make a reply of 20 bytes.
        std::string reply = tunerPacket(type, u32Item(1, 1) + u32Item(2, _options.deviceId));
        // The last byte belongs to the CRC, so flipping bits there leaves the payload intact.
        if (_options.reply == TunerDiscoverOptions::Reply::BadCrc)
            reply.back() = static_cast<char>(reply.back() ^ 0x5a);
        ::sendto(_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
    }
}

std::vector<std::string> TunerDiscoverPeer::datagrams() const
{
    const std::lock_guard lock(_mutex);
    return _datagrams;
}

std::vector<int> TunerDiscoverPeer::senderPorts() const
{
    const std::lock_guard lock(_mutex);
    return _senderPorts;
}

}  // namespace korvid::peers
