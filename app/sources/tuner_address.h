#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>

namespace korvid::homerun {

// Where a tuner's fixed ports (control, HTTP) are reached: the device's own address and port, except that a
// loopback address may have its ports mapped to local stand-ins. Nothing else can be mapped, so the mapping
// never sends traffic elsewhere.
class TunerEndpoints {
public:
    // Maps devicePort of the loopback address to localPort; other addresses are ignored.
    void mapLoopback(const QHostAddress& address, quint16 devicePort, quint16 localPort);
    // The mapping named by the test-only variable KORVID_TUNER_PORTS ("127.0.0.1:65001=40001,127.0.0.1:80=40002");
    // entries for other addresses, or that do not read, are left out.
    static TunerEndpoints fromEnvironment();

    [[nodiscard]] quint16 port(const QHostAddress& address, quint16 devicePort) const;
    // True when some port of address is mapped: such a loopback address counts as a tuner.
    [[nodiscard]] bool mapsAddress(const QHostAddress& address) const;
    // "http://<address>[:<mapped port>]<path>" for the tuner's web server.
    [[nodiscard]] QString httpUrl(const QHostAddress& address, const QString& path) const;

private:
    std::map<std::pair<quint32, quint16>, quint16> _ports;
};

// The tuner address in text when it is a dotted IPv4 address on a private (10/8, 172.16/12, 192.168/16) or
// link-local (169.254/16) network, or a loopback address the endpoints map. Anything else (host names, public
// addresses, ports, paths) is refused with the reason.
std::optional<QHostAddress> checkTunerAddress(const QString& text, const TunerEndpoints& endpoints,
                                              QString* reason = nullptr);

// A tuner as discovery reached it: its identifier and the address it answered from.
struct TunerReach {
    QString deviceId;
    QHostAddress address;
    TunerEndpoints endpoints;
};

// Whether host is a name a tuner gives itself on the local network: "hdhr-<device id>.local" (current firmwares)
// or "<device id>.local", in any case.
[[nodiscard]] bool isTunerOwnName(const QString& host, const QString& deviceId);

// An address the tuner named (its lineup, a channel's stream) as it is reached: an http(s) address on the tuner's
// own name or on the address it answered from is read from that address, on the same port (as the endpoints map
// it), path and query; a name on the local network needs a resolver the machine may not have. None for any other
// host.
[[nodiscard]] std::optional<QUrl> onTuner(const QUrl& named, const TunerReach& tuner);

}  // namespace korvid::homerun
