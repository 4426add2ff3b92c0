/*
 * Decides which addresses count as a tuner and how they are reached. Typed text must parse as a
 * dotted IPv4 address and lie on a local network, or be a loopback address that the endpoints map.
 * URLs a tuner names are accepted only for its own names or address, then rewritten to that
 * address. Both paths consult the same port map, which has to be filled before either is used.
 */
#include "app/sources/tuner_address.h"

#include <QRegularExpression>

namespace korvid::homerun {

namespace {

std::optional<QHostAddress> dottedIPv4(const QString& text)
{
    static const QRegularExpression kDotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = kDotted.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    quint32 address = 0;
    for (int part = 1; part <= 4; ++part) {
        const int value = match.captured(part).toInt();
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | static_cast<quint32>(value);
    }
    return QHostAddress(address);
}

bool onLocalNetwork(const QHostAddress& address)
{
    static const std::pair<const char*, int> kNetworks[] = {
        {"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}, {"169.254.0.0", 16}};
    for (const auto& [network, prefix] : kNetworks) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(network)), prefix))
            return true;
    }
    return false;
}

}  // namespace

void TunerEndpoints::mapLoopback(const QHostAddress& address, quint16 devicePort, quint16 localPort)
{
    // This test keeps every key in the map a loopback address. Mapping the same pair again
    // replaces its port.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback())
        _ports[{address.toIPv4Address(), devicePort}] = localPort;
}

TunerEndpoints TunerEndpoints::fromEnvironment()
{
    static const QRegularExpression kEntry(QStringLiteral("^([0-9.]+):(\\d{1,5})=(\\d{1,5})$"));
    TunerEndpoints endpoints;
    const QString text = qEnvironmentVariable("KORVID_TUNER_PORTS");
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = kEntry.match(entry.trimmed());
        const std::optional<QHostAddress> address = match.hasMatch() ? dottedIPv4(match.captured(1)) : std::nullopt;
        // Without a match the captures are empty and read as 0, which the range test rejects. Five
        // digits such as 99999 also fail there, before the narrowing casts.
        const uint devicePort = match.captured(2).toUInt();
        const uint localPort = match.captured(3).toUInt();
        if (address && devicePort > 0 && devicePort < 65536 && localPort > 0 && localPort < 65536)
            endpoints.mapLoopback(*address, static_cast<quint16>(devicePort), static_cast<quint16>(localPort));
    }
    return endpoints;
}

quint16 TunerEndpoints::port(const QHostAddress& address, quint16 devicePort) const
{
    const auto found = _ports.find({address.toIPv4Address(), devicePort});
    return found != _ports.end() ? found->second : devicePort;
}

bool TunerEndpoints::mapsAddress(const QHostAddress& address) const
{
    const quint32 key = address.toIPv4Address();
    // Keys sort by address, then port, so searching from port 0 lands on the lowest mapped port of
    // this address, if it has one.
    const auto first = _ports.lower_bound({key, 0});
    return first != _ports.end() && first->first.first == key;
}

QString TunerEndpoints::httpUrl(const QHostAddress& address, const QString& path) const
{
    const quint16 mapped = port(address, 80);
    const QString host =
        mapped == 80 ? address.toString() : QStringLiteral("%1:%2").arg(address.toString()).arg(mapped);
    return QStringLiteral("http://") + host + path;
}

std::optional<QHostAddress> checkTunerAddress(const QString& text, const TunerEndpoints& endpoints, QString* reason)
{
    const std::optional<QHostAddress> address = dottedIPv4(text);
    if (address && (onLocalNetwork(*address) || (address->isLoopback() && endpoints.mapsAddress(*address))))
        return address;
    // On success the reason is left untouched.
    if (reason) {
        *reason = address ? QStringLiteral("the tuner address %1 is not on a local network").arg(text)
                          : QStringLiteral("the tuner address \"%1\" is not an IPv4 address").arg(text);
    }
    return std::nullopt;
}

bool isTunerOwnName(const QString& host, const QString& deviceId)
{
    // An empty id would otherwise match the bare name ".local".
    if (deviceId.isEmpty())
        return false;
    return host.compare(QStringLiteral("hdhr-%1.local").arg(deviceId), Qt::CaseInsensitive) == 0 ||
           host.compare(deviceId + QStringLiteral(".local"), Qt::CaseInsensitive) == 0;
}

std::optional<QUrl> onTuner(const QUrl& named, const TunerReach& tuner)
{
    const QString scheme = named.scheme().toLower();
    if (!named.isValid() || (scheme != u"http" && scheme != u"https") || !named.userInfo().isEmpty())
        return std::nullopt;
    const QString host = named.host();
    // A host that is no IP literal parses to a null address, which differs from any tuner address
    // that is set.
    if (!isTunerOwnName(host, tuner.deviceId) && QHostAddress(host) != tuner.address)
        return std::nullopt;
    const int defaultPort = scheme == u"https" ? 443 : 80;
    const quint16 mapped = tuner.endpoints.port(tuner.address, static_cast<quint16>(named.port(defaultPort)));
    QUrl reached = named;
    reached.setHost(tuner.address.toString());
    // -1 leaves the port out of the URL. With port 80 mapped to 40002, an http address naming no
    // port gets :40002.
    reached.setPort(mapped == defaultPort ? -1 : mapped);
    return reached;
}

}  // namespace korvid::homerun
