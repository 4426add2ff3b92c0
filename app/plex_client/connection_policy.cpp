/*
 * Classifies connections from the server's own flags and the host in their address, and decides
 * from that which ones may carry the token.
 */
#include "app/plex_client/connection_policy.h"

#include <QHostAddress>

namespace korvid::plex {

bool isLoopbackOrPrivateHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only address literals parse here; a host name is not looked up and counts as public.
    if (!address.setAddress(host))
        return false;
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
        return true;
    static constexpr std::pair<const char*, int> kPrivateV4[] = {
        {"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}};
    for (const auto& [network, bits] : kPrivateV4) {
        if (address.isInSubnet(QHostAddress(QLatin1String(network)), bits))
            return true;
    }
    return false;
}

bool mayCarryToken(const PlexConnection& connection)
{
    // A plain connection needs both the server's local flag and a private host; either alone is
    // not enough.
    return connection.isSecure() || (connection.local && isLoopbackOrPrivateHost(connection.uri.host()));
}

bool isLocalConnection(const PlexConnection& connection)
{
    return connection.local || isLoopbackOrPrivateHost(connection.uri.host());
}

bool isRelayConnection(const PlexConnection& connection, const QString& relaySuffix)
{
    // The added dot matches whole labels: for "relay.test", "a.relay.test" matches but
    // "myrelay.test" does not.
    return connection.relay ||
           (!relaySuffix.isEmpty() && connection.uri.host().endsWith(u'.' + relaySuffix, Qt::CaseInsensitive));
}

}  // namespace korvid::plex
