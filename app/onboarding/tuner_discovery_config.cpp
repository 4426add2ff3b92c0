/*
 * Builds the discovery configuration from the build's guide service and the default networks, then
 * lets environment variables replace them, each after a loopback check of its own.
 */
#include "app/onboarding/tuner_discovery_config.h"

#include <QUrl>

namespace korvid::onboarding {

namespace {

// "a.b.c.d/n" entries of loopback addresses; anything else is left out.
QList<LocalNetwork> loopbackNetworks(const QString& text)
{
    QList<LocalNetwork> networks;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry.trimmed());
        if (subnet.first.protocol() == QAbstractSocket::IPv4Protocol && subnet.first.isLoopback())
            networks.append({QHostAddress(entry.trimmed().section(u'/', 0, 0)), subnet.second});
    }
    return networks;
}

bool isLoopbackService(const QString& address)
{
    const QUrl url(address);
    // The path must be empty, without even a final slash, because the guide request appends its
    // own. An unset variable fails the scheme test and changes nothing.
    return url.scheme() == u"http" && QHostAddress(url.host()).isLoopback() && url.path().isEmpty();
}

}  // namespace

TunerDiscoveryConfig configuredTunerDiscovery()
{
    TunerDiscoveryConfig config;
    config.endpoints = homerun::TunerEndpoints::fromEnvironment();
    config.guideService = QStringLiteral(KORVID_TUNER_GUIDE_SERVICE);
    if (const QString networks = qEnvironmentVariable("KORVID_TUNER_NETWORKS"); !networks.isEmpty()) {
        const QList<LocalNetwork> loopback = loopbackNetworks(networks);
        // Set even when no entry passed, so refused entries leave no networks rather than the
        // machine's.
        config.networks = [loopback] {
            return loopback;
        };
    }
    if (const QString guide = qEnvironmentVariable("KORVID_TUNER_GUIDE_SERVICE"); isLoopbackService(guide))
        config.guideService = guide;
    return config;
}

}  // namespace korvid::onboarding
