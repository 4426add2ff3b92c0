/*
 * Splits a tuner channel address into its parts and finds, among the machine's IPv4 interface
 * addresses, the one that lies in the same subnet as the tuner.
 */
#include "app/playback/tuner_listen.h"

#include <QNetworkInterface>
#include <QRegularExpression>

namespace korvid::playback {

std::vector<InterfaceAddress> systemInterfaceAddresses()
{
    std::vector<InterfaceAddress> addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& networkInterface : interfaces) {
        const auto entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.push_back({entry.ip(), entry.prefixLength()});
        }
    }
    return addresses;
}

std::optional<TunerChannel> parseTunerChannel(const QString& address)
{
    // The match is case-sensitive, so the device part takes upper-case hex digits only. The
    // numbers stay text: "ch007-3" yields "007" and "3", leading zeros kept.
    static const QRegularExpression kPattern(QStringLiteral("^hdhomerun://([0-9A-F]+)/ch(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch match = kPattern.match(address);
    if (!match.hasMatch())
        return std::nullopt;
    return TunerChannel{match.captured(1), match.captured(2), match.captured(3)};
}

std::optional<QHostAddress> listenAddressFor(const QHostAddress& tuner, const std::vector<InterfaceAddress>& interfaces)
{
    std::optional<QHostAddress> found;
    if (tuner.protocol() != QAbstractSocket::IPv4Protocol)
        return found;
    // There is no early exit, so the last fitting interface wins when several share the tuner's
    // subnet. Qt reports an unknown prefix length as -1, which the test above zero rules out.
    for (const InterfaceAddress& candidate : interfaces) {
        if (candidate.address.protocol() == QAbstractSocket::IPv4Protocol && candidate.prefixLength > 0 &&
            !candidate.address.isLoopback() && tuner.isInSubnet(candidate.address, candidate.prefixLength))
            found = candidate.address;
    }
    return found;
}

}  // namespace korvid::playback
