#pragma once

#include <QHostAddress>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace korvid::playback {

// One IPv4 address of a network interface with its prefix length.
struct InterfaceAddress {
    QHostAddress address;
    int prefixLength = 0;
};

// The addresses of every interface of this machine (IPv4 only).
std::vector<InterfaceAddress> systemInterfaceAddresses();

// A tuner-channel address "hdhomerun://<DeviceID>/ch<channel>-<program>", read.
struct TunerChannel {
    QString deviceId;
    QString channel;
    QString program;
};
std::optional<TunerChannel> parseTunerChannel(const QString& address);

// The interface address through which this machine reaches the tuner: the one whose subnet holds the tuner's
// address (the last such, as the interfaces list them). None when no subnet holds it.
std::optional<QHostAddress> listenAddressFor(const QHostAddress& tuner,
                                             const std::vector<InterfaceAddress>& interfaces);

// The tuners of the window's HDHomeRun sources, as playback needs them.
class TunerControl {
public:
    virtual ~TunerControl() = default;
    // The tuner's IPv4 address, "" when the device is unknown.
    virtual QString address(const QString& deviceId) = 0;
    virtual int tunerCount(const QString& deviceId) = 0;
    // Locks a free tuner and tunes it to channel/program, streaming to listenUrl; false (after saying why) when
    // nothing streams there.
    virtual QCoro::Task<bool> setupAndStart(QString address, int tunerCount, QString channel, QString program,
                                            QString listenUrl) = 0;
    // Frees every tuner this window streams from: playback stopped or moved to another address.
    virtual void releaseStreams() {}
};

}  // namespace korvid::playback
