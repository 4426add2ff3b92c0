#pragma once

#include "app/sources/homerun_packets.h"
#include "app/sources/tuner_address.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::homerun {

// What one tuner stream asks of a device.
struct TuneRequest {
    QHostAddress device;
    int tunerCount = 2;
    QString channel;    // "auto:<n>"
    QString program;    // the program number
    QString listenUrl;  // "rtp://<local address>:<port>", where the tuner sends the stream
};

// One tuner stream over the device's control connection: it locks a free tuner with a key of its own, tunes it,
// waits for a signal and points the tuner's stream at the listen address; release() points it nowhere and unlocks
// it. Every wait goes through the clock. GUI thread; keep the exchange alive (shared) while a call runs.
class TunerExchange : public QObject {
public:
    TunerExchange(const glaze::Clock& clock, const Logger& logger, TunerEndpoints endpoints, TuneRequest request);
    ~TunerExchange() override;

    // True when the tuner streams to the listen address. False, after a long toast, when every tuner is busy or no
    // signal came within 10 s (the tuner is then freed); false without a word when the exchange is released while
    // it tunes. Throws when the device cannot be reached.
    QCoro::Task<bool> start();
    // Points the tuner's stream nowhere and unlocks it with this exchange's key, then closes the connection.
    QCoro::Task<> release();
    // The same for a closing window, on a thread of its own (ClosingReleases) so that the window does not wait: it
    // holds the device's address and the release packets by value. Afterwards the exchange is inert: a call still
    // waiting for the device resumes with WaitAbandoned and touches nothing.
    void releaseNow();

    [[nodiscard]] int tuner() const { return _tuner; }
    [[nodiscard]] quint32 lockKey() const { return _lockKey; }
    [[nodiscard]] const TuneRequest& request() const { return _request; }
    // True while a request sent still waits for its reply, or a connection is being made.
    [[nodiscard]] bool awaitingDevice() const;

private:
    QCoro::Task<> connect();
    void send(const QByteArray& packet);
    void sendSet(const QString& name, const QString& value);
    void read();
    void handle(const ControlReply& reply);
    QByteArray releasePackets() const;

    const glaze::Clock& _clock;
    const Logger& _logger;
    TunerEndpoints _endpoints;
    TuneRequest _request;
    quint32 _lockKey;
    QTcpSocket _socket;
    ControlReplyReader _reader;
    std::unique_ptr<glaze::Timer> _closeTimer;
    int _sent = 0;
    int _tuner = -1;
    bool _choosing = false;  // the lock replies of this exchange's start may still choose a tuner
    bool _letGo = false;     // released: a start still tuning ends quietly and chooses no tuner
    bool _inert = false;     // released as its window closes
    bool _signal = false;
    bool _targetSent = false;
    bool _targetRepeated = false;
};

}  // namespace korvid::homerun
