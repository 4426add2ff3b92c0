/*
 * Works out which IPv4 networks the machine is on and does the address arithmetic for them.
 * machineNetworks() gathers raw entries from the running interfaces, distinctNetworks() thins such
 * a list by broadcast address, and onNetwork() matches a sender against one entry. The arithmetic
 * rests on hostMask(), so an odd prefix length is handled in one place.
 */
#include "app/onboarding/tuner_networks.h"

#include <QNetworkInterface>

#include <algorithm>

namespace korvid::onboarding {

namespace {

quint32 hostMask(int prefixLength)
{
    const int bits = std::clamp(prefixLength, 0, 32);
    // 32 has its own case because shifting a 32-bit value by 32 is undefined in C++.
    return bits == 0 ? 0xffffffffu : (bits == 32 ? 0u : (0xffffffffu >> bits));
}

bool isIPv4(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

}  // namespace

QHostAddress broadcastAddress(const LocalNetwork& network)
{
    return QHostAddress(network.address.toIPv4Address() | hostMask(network.prefixLength));
}

bool onNetwork(const QHostAddress& sender, const LocalNetwork& network)
{
    bool ok = false;
    // ok turns false for a sender with no IPv4 form, which is then on no network.
    const quint32 address = sender.toIPv4Address(&ok);
    const quint32 mask = ~hostMask(network.prefixLength);
    return ok && (address & mask) == (network.address.toIPv4Address() & mask);
}

QList<LocalNetwork> distinctNetworks(const QList<LocalNetwork>& networks)
{
    QList<LocalNetwork> distinct;
    QList<QHostAddress> seen;
    for (const LocalNetwork& network : networks) {
        if (!isIPv4(network.address))
            continue;
        const QHostAddress broadcast = broadcastAddress(network);
        if (seen.contains(broadcast))
            continue;
        seen.append(broadcast);
        distinct.append(network);
    }
    return distinct;
}

QList<LocalNetwork> machineNetworks()
{
    QList<LocalNetwork> networks;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp) ||
            !interface.flags().testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!isIPv4(address) || address.isLoopback() || address.isLinkLocal())
                continue;
            networks.append({address, entry.prefixLength()});
        }
    }
    return networks;
}

}  // namespace korvid::onboarding
