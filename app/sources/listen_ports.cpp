/*
 * Hands out local UDP ports by drawing numbers until one is neither in the process-wide set nor
 * refused by a trial bind.
 */
#include "app/sources/listen_ports.h"

#include <QRandomGenerator>
#include <QUdpSocket>

namespace korvid::homerun {

namespace {

constexpr int kDraws = 8;

quint16 randomPort()
{
    return static_cast<quint16>(QRandomGenerator::global()->bounded(32769, 65535));
}

bool bindable(const QHostAddress& listenAddress, quint16 port)
{
    // The probe closes on return, which leaves the port free for the receiver to bind.
    QUdpSocket probe;
    return probe.bind(listenAddress, port);
}

}  // namespace

ListenPorts& ListenPorts::process()
{
    static ListenPorts ports;
    return ports;
}

std::optional<quint16> ListenPorts::take(const QHostAddress& listenAddress, const Draw& draw)
{
    const std::lock_guard lock(_mutex);
    for (int attempt = 0; attempt < kDraws; ++attempt) {
        // Runs with the mutex held, so a draw that calls take or giveBack would deadlock.
        const quint16 port = draw ? draw() : randomPort();
        if (!_taken.contains(port) && bindable(listenAddress, port)) {
            _taken.insert(port);
            return port;
        }
    }
    return std::nullopt;
}

void ListenPorts::giveBack(quint16 port)
{
    const std::lock_guard lock(_mutex);
    _taken.erase(port);
}

}  // namespace korvid::homerun
