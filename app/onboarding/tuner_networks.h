#pragma once

#include <QHostAddress>
#include <QList>

#include <functional>

namespace korvid::onboarding {

// One IPv4 network this machine is on: its own address there and the network's prefix length.
struct LocalNetwork {
    QHostAddress address;
    int prefixLength = 24;

    bool operator==(const LocalNetwork&) const = default;
};

// Lists the machine's networks; throws std::runtime_error with the reason when the list cannot be had.
using ListNetworks = std::function<QList<LocalNetwork>()>;

// The network's broadcast address: the address with every host bit set, by the network's real prefix.
[[nodiscard]] QHostAddress broadcastAddress(const LocalNetwork& network);
// Whether sender lies on network (same network bits).
[[nodiscard]] bool onNetwork(const QHostAddress& sender, const LocalNetwork& network);
// One network per broadcast address, the first met of each, in the order given; non-IPv4 entries are left out.
[[nodiscard]] QList<LocalNetwork> distinctNetworks(const QList<LocalNetwork>& networks);
// The IPv4 networks of the machine's running interfaces, loopback and link-local addresses left out.
[[nodiscard]] QList<LocalNetwork> machineNetworks();

}  // namespace korvid::onboarding
