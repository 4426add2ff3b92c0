/*
 * Drives one tuner of a network device over a TCP control connection, from picking a free tuner to
 * giving it back. start() suspends at clock sleeps while replies arrive through read() and
 * handle(), which record the chosen tuner and the signal in members that start() tests after each
 * wait. A release can run during such a wait, so it sets _letGo first and start() backs out at its
 * next test. _tuner is the record of what must be freed: it is -1 until a lock is requested and
 * again once a release is under way. _sent and _reader belong to one connection and are reset
 * together.
 */
#include "app/sources/tuner_exchange.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/sources/closing_releases.h"
#include "glaze/clock.h"
#include "glaze/signal_wait.h"
#include "glaze/wait_abandoned.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace korvid::homerun {

namespace {

// Bounds both the connection attempt and release()'s wait for its last replies.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kPollMs = 25;
// Ten polls of 250 ms give the tuners 2.5 s to answer the lock question.
constexpr int kLockPolls = 10;
constexpr int kLockPollMs = 250;
constexpr int kStepMs = 100;
constexpr int kStatusPollMs = 250;
constexpr int kSignalWaitMs = 10'000;
constexpr int kTargetAgainMs = 200;
constexpr int kCloseAfterMs = 30'000;

// A fresh key from the system's secure source for each exchange: another host on the network cannot guess it.
quint32 newLockKey()
{
    // Starting at 0 enters the loop; a draw of 0 or 0xffffffff is thrown away and repeated.
    quint32 key = 0;
    while (key == 0 || key == 0xffffffffU)
        key = QRandomGenerator::system()->generate();
    return key;
}

bool hasSignal(const QString& status)
{
    // Anchored at the start only, so text after pps is tolerated. A status that does not fit the
    // pattern counts as no signal.
    static const QRegularExpression kStatus(QStringLiteral(
        "^ch=([\\da-zA-Z:]+) lock=([\\da-zA-Z]+) ss=(\\d+) snq=(\\d+) seq=(\\d+) bps=(\\d+) pps=(\\d+)"));
    const QRegularExpressionMatch match = kStatus.match(status);
    // Captures 5 and 6 are seq and bps, and one above zero is enough: seq=100 bps=0 is a signal,
    // while ss=80 with seq=0 bps=0 is not.
    return match.hasMatch() && (match.captured(5).toLongLong() > 0 || match.captured(6).toLongLong() > 0);
}

}  // namespace

TunerExchange::TunerExchange(const glaze::Clock& clock, const Logger& logger, TunerEndpoints endpoints,
                             TuneRequest request)
    : _clock(clock),
      _logger(logger),
      _endpoints(std::move(endpoints)),
      _request(std::move(request)),
      _lockKey(newLockKey()),
      _closeTimer(clock.createTimer(this))
{
    _closeTimer->setSingleShot(true);
    // disconnectFromHost() still writes out pending data before it closes, unlike abort().
    QObject::connect(_closeTimer.get(), &glaze::Timer::timeout, this, [this] { _socket.disconnectFromHost(); });
    QObject::connect(&_socket, &QTcpSocket::readyRead, this, [this] { read(); });
}

TunerExchange::~TunerExchange()
{
    // Drops the connection and unsent data at once. No release packet goes out here, so a tuner
    // still locked has to be given back through release() or releaseNow() beforehand.
    _socket.abort();
}

bool TunerExchange::awaitingDevice() const
{
    // Compares packets sent with packets the reader has counted on this connection: after two lock
    // questions and one answer, 2 > 1 still waits.
    const QAbstractSocket::SocketState state = _socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ||
           (state == QAbstractSocket::ConnectedState && _sent > _reader.packetsSeen());
}

QCoro::Task<> TunerExchange::connect()
{
    // An open connection is reused with its counters untouched, as replies may still be under way
    // on it.
    if (_socket.state() == QAbstractSocket::ConnectedState)
        co_return;
    // A half-made attempt is dropped, and the reader and the count start anew: leftover bytes or
    // old replies would otherwise upset the next connection's parsing and awaitingDevice().
    _socket.abort();
    _reader = ControlReplyReader();
    _sent = 0;
    const std::unique_ptr<glaze::Timer> timeout = _clock.createTimer();
    timeout->setSingleShot(true);
    // The timeout acts by aborting, which changes the state to unconnected and so wakes the loop
    // below. The timer is local and dies with this call, so it cannot cut a connection that was
    // made in time.
    QObject::connect(timeout.get(), &glaze::Timer::timeout, this, [this] { _socket.abort(); });
    timeout->start(kConnectTimeoutMs);
    _socket.connectToHost(_request.device, _endpoints.port(_request.device, kControlPort));
    // The state is tested before each wait, so a change made inside connectToHost() is not missed.
    // Refusal and timeout both end in UnconnectedState.
    while (_socket.state() != QAbstractSocket::ConnectedState && _socket.state() != QAbstractSocket::UnconnectedState) {
        glaze::SignalWait changed(&_socket, &QAbstractSocket::stateChanged);
        co_await changed;
        // Tested right after waking: releaseNow() aborts the socket, and that state change resumes
        // this wait.
        if (_inert)
            throw glaze::WaitAbandoned{};
    }
    if (_socket.state() != QAbstractSocket::ConnectedState) {
        throw std::runtime_error(QStringLiteral("Could not reach the tuner %1: %2")
                                     .arg(_request.device.toString(), _socket.errorString())
                                     .toStdString());
    }
}

void TunerExchange::send(const QByteArray& packet)
{
    // Counted here so that awaitingDevice() expects a reply; a packet written past this method
    // must be counted by its writer, as release() does.
    ++_sent;
    _socket.write(packet);
}

void TunerExchange::sendSet(const QString& name, const QString& value)
{
    _logger.logI(QStringLiteral("Sending set tuner%1 %2 %3").arg(_tuner).arg(name, value));
    send(createSetMessage(_tuner, name, value, _lockKey));
}

QCoro::Task<bool> TunerExchange::start()
{
    const QString device = _request.device.toString();
    // A failed connection throws from here to the caller of start(), before a tuner is chosen.
    co_await connect();
    if (_letGo)
        co_return false;
    _logger.logI(QStringLiteral("connected to %1 - tunerCount %2").arg(device).arg(_request.tunerCount));
    for (int tuner = 0; tuner < _request.tunerCount; ++tuner) {
        _logger.logI(QStringLiteral("Sending get: tuner%1 lockkey").arg(tuner));
        send(createGetMessage(tuner, QStringLiteral("lockkey")));
    }
    // Set before the first suspension, so no answer can be handled while it is still false.
    _choosing = true;
    for (int poll = 0; poll < kLockPolls && _tuner < 0 && !_letGo; ++poll)
        co_await _clock.sleep(kLockPollMs);
    // From here a late "none" answer can no longer lock a tuner that nobody would use.
    _choosing = false;
    // Released meanwhile (the user moved on): its release frees what was locked, and nobody waits for a word.
    if (_letGo)
        co_return false;
    if (_tuner < 0) {
        util::showToastLong(_logger, QStringLiteral("No available tuners on: ") + device);
        _socket.disconnectFromHost();
        co_return false;
    }
    _logger.logI(QStringLiteral("Setting tuner to: %1").arg(_tuner));
    sendSet(QStringLiteral("channel"), _request.channel);
    co_await _clock.sleep(kStepMs);
    if (_letGo)
        co_return false;
    sendSet(QStringLiteral("program"), _request.program);
    co_await _clock.sleep(kStepMs);
    // Up to 40 status questions, 250 ms apart (waited = 0 to 9750); at 10000 the tuner is given
    // up. The loop condition also covers a release during the sleep before it.
    for (int waited = 0; !_signal && !_letGo; waited += kStatusPollMs) {
        if (waited >= kSignalWaitMs) {
            util::showToastLong(
                _logger, QStringLiteral("No signal on tuner %1 of %2: the tuner was freed.").arg(_tuner).arg(device));
            // Comes after the toast, because release() resets the _tuner that the toast names.
            co_await release();
            co_return false;
        }
        send(createGetMessage(_tuner, QStringLiteral("status")));
        co_await _clock.sleep(kStatusPollMs);
    }
    if (_letGo)
        co_return false;
    // Lets handle() react to a "none" target, which before this point would only mean that no
    // target had been set.
    _targetSent = true;
    sendSet(QStringLiteral("target"), _request.listenUrl);
    co_await _clock.sleep(kTargetAgainMs);
    if (_letGo)
        co_return false;
    // Reads the target back; if the device answers "none", handle() sends the address once more.
    send(createGetMessage(_tuner, QStringLiteral("target")));
    // The control connection is only needed while tuning; the tuner streams on without it.
    _closeTimer->start(kCloseAfterMs);
    _logger.logI(QStringLiteral("homerunSetupAndStart now returning!"));
    co_return true;
}

QByteArray TunerExchange::releasePackets() const
{
    // The stream is stopped while the lock is still held, then the lock is given up; both packets
    // carry the key. Reads _tuner, so callers build the packets before they reset it.
    const QString none = QStringLiteral("none");
    return createSetMessage(_tuner, QStringLiteral("target"), none, _lockKey) +
           createSetMessage(_tuner, QStringLiteral("lockkey"), none, _lockKey);
}

QCoro::Task<> TunerExchange::release()
{
    // Set before any wait, and even without a tuner, so that a start() still running ends at its
    // next test.
    _letGo = true;
    if (_tuner < 0)
        co_return;
    // Otherwise the timer could close the connection in the middle of the release.
    _closeTimer->stop();
    try {
        // The close timer may have ended the connection long ago, so it is opened again when
        // needed.
        co_await connect();
    } catch (const std::runtime_error& error) {
        _logger.logW(
            QStringLiteral("Could not free tuner %1: %2").arg(_tuner).arg(QString::fromStdString(error.what())));
        // The tuner is forgotten after a failure too, so a second release does not try again.
        _tuner = -1;
        co_return;
    }
    _logger.logI(QStringLiteral("Freeing tuner %1 of %2").arg(_tuner).arg(_request.device.toString()));
    const QByteArray packets = releasePackets();
    // releasePackets() holds two packets in one write that bypasses send().
    _sent += 2;
    _socket.write(packets);
    // Cleared before the wait, so that neither a second release nor the delayed target repeat in
    // handle() acts on this tuner.
    _tuner = -1;
    // Polls every 25 ms for at most 5 s; a connection lost meanwhile ends the wait as well.
    for (int waited = 0; awaitingDevice() && waited < kConnectTimeoutMs; waited += kPollMs)
        co_await _clock.sleep(kPollMs);
    _socket.disconnectFromHost();
}

void TunerExchange::releaseNow()
{
    _letGo = true;
    // Must be set before the abort below, whose state change resumes a waiting connect().
    _inert = true;
    _closeTimer->stop();
    if (_tuner >= 0) {
        _logger.logI(
            QStringLiteral("Freeing tuner %1 of %2 as its window closes").arg(_tuner).arg(_request.device.toString()));
        ClosingReleases::process().start(_request.device, _endpoints.port(_request.device, kControlPort),
                                         releasePackets(), 2);
        _tuner = -1;
    }
    // A call still waiting for the connection resumes with WaitAbandoned; no reply is read any more.
    QObject::disconnect(&_socket, &QTcpSocket::readyRead, this, nullptr);
    _socket.abort();
}

void TunerExchange::read()
{
    QStringList problems;
    // The reader is a member because its state must outlast one readyRead; what it cannot read is
    // logged and does not stop the other replies.
    const std::vector<ControlReply> replies = _reader.feed(_socket.readAll(), problems);
    for (const QString& problem : problems)
        _logger.logI(problem);
    for (const ControlReply& reply : replies)
        handle(reply);
}

void TunerExchange::handle(const ControlReply& reply)
{
    // "/tuner1/status" yields 1 and "status"; a name of another shape is logged and dropped.
    static const QRegularExpression kName(QStringLiteral("^/tuner(\\d+)/([a-z]+)$"));
    _logger.logI(QStringLiteral("Response: %1 %2").arg(reply.name, reply.value));
    const QRegularExpressionMatch match = kName.match(reply.name);
    if (!match.hasMatch())
        return;
    const int tuner = match.captured(1).toInt();
    const QString variable = match.captured(2);
    if (variable == u"lockkey") {
        // The first free tuner in order of answers wins. _tuner is set as the lock request goes
        // out, so a second "none" cannot lock another tuner.
        if (reply.value == u"none" && _choosing && !_letGo && _tuner < 0 && tuner < _request.tunerCount) {
            _tuner = tuner;
            _logger.logI(QStringLiteral("Sending set tuner%1 lockkey").arg(tuner));
            send(createSetMessage(tuner, QStringLiteral("lockkey"), QString::number(_lockKey)));
        } else if (tuner != _tuner) {
            _logger.logI(QStringLiteral("Tuner %1 locked: %2").arg(reply.name, reply.value));
        }
    } else if (tuner != _tuner) {
        return;
    } else if (variable == u"status") {
        // Sticky: once a signal was seen, a later weak status does not take it back.
        _signal = _signal || hasSignal(reply.value);
    } else if (variable == u"target" && reply.value == u"none" && _targetSent && !_targetRepeated) {
        // Allows one repeat only, so a device that keeps answering "none" causes no endless
        // exchange.
        _targetRepeated = true;
        _logger.logI(QStringLiteral("Got none for target, setting target AGAIN!"));
        // The tuner is tested again when the delay ends, since a release may have come in between.
        _clock.singleShot(kTargetAgainMs, this, [this] {
            if (_tuner >= 0)
                sendSet(QStringLiteral("target"), _request.listenUrl);
        });
    }
}

}  // namespace korvid::homerun
