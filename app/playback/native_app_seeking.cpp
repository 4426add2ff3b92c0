// NativeAppCommunication's seeks: the debounced seek and the initial (resume) seek with its confirmation wait.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"

#include <QCoroSignal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvid::playback {

// One wait for a seek's confirmation; the first of confirmation and time-out settles it.
class SeekWait : public QObject {
    Q_OBJECT
public:
    void settle(bool ok)
    {
        // Confirmation, time-out and a failed call may all arrive here. The exchange lets the
        // first one through and ignores the rest, so a late time-out cannot undo a success.
        if (std::exchange(_settled, true))
            return;
        // Stored before the signal, since the coroutine woken by it reads the result.
        _result = ok;
        Q_EMIT settled();
    }
    [[nodiscard]] bool isSettled() const { return _settled; }
    [[nodiscard]] bool result() const { return _result; }

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
    bool _result = false;
};

// True means that the seek was accepted, not that it has happened; the channel call follows from
// runDebouncedSeek once the delay has passed.
bool NativeAppCommunication::seekTo(qint64 positionMs)
{
    if (positionMs < 0) {
        log(QStringLiteral("Invalid seek position: %1 ms").arg(positionMs));
        return false;
    }
    _indicator.showSeeking();
    // Each call overwrites the position and restarts the timer. Requests for 10000, 20000 and
    // 30000 ms in quick succession end in one seek to 30000 ms.
    _pendingSeekPositionMs = positionMs;
    if (_seekDebounceTimer)
        _seekDebounceTimer->stop();
    else {
        _seekDebounceTimer = _clock.createTimer();
        _seekDebounceTimer->setSingleShot(true);
        connect(_seekDebounceTimer.get(), &glaze::Timer::timeout, this, [this] {
            if (!_pendingSeekPositionMs)
                return;
            // Emptied as it is read, so a position is handed to runDebouncedSeek only once.
            const qint64 target = *std::exchange(_pendingSeekPositionMs, std::nullopt);
            log(QStringLiteral("Debounced seeking to %1 ms").arg(target));
            start(runDebouncedSeek(target));
        });
    }
    _seekDebounceTimer->start(kSeekDebounceMs);
    return true;
}

QCoro::Task<> NativeAppCommunication::runDebouncedSeek(qint64 target)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        // Opened before the first await, so a time report near the target can confirm the wait
        // even while the channel call is still running.
        startRenderWait(target);
        const bool playing = co_await queryIsPlaying();
        if (lifetime.ended())
            co_return;
        const qint64 current = co_await getPosition();
        if (lifetime.ended())
            co_return;
        // Only media that is playing is paused around a long jump; media that was already paused
        // is not started by the seek. The distance counts in both directions: from 600000 back to
        // 10000 ms is 590000.
        const bool pauseAround = playing && std::abs(target - current) > kLargeSeekMs;
        if (pauseAround) {
            log(QStringLiteral("Temporarily pausing for large seek"));
            pause();
            co_await _clock.sleep(50);
            if (lifetime.ended())
                co_return;
        }
        glaze::ValueMap arguments{{QStringLiteral("positionMs"), target}};
        const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("seekTo"), std::move(arguments));
        if (lifetime.ended())
            co_return;
        // Turns an error reply into an exception, so it takes the same way out through the catch
        // block as a failure thrown by an await.
        if (!reply.isSuccess())
            throw std::runtime_error((reply.errorCode + u' ' + reply.errorMessage).toStdString());
        if (pauseAround) {
            co_await _clock.sleep(200);
            if (lifetime.ended())
                co_return;
            play();
        }
        // The target becomes the saved position straight away, without waiting for the next
        // progress tick. A live stream has no position to come back to.
        if (!_globals.currentLiveStream) {
            _globals.playbackState.positionMs = target;
            _globals.playbackState.saveToPrefs(_globals);
        }
        // The target comes from the caller and may lie beyond the duration, hence the clamp to
        // 1.0.
        if (_player.currentStreamTotalDurationMillis > 0)
            setProgress(std::clamp(
                static_cast<double>(target) / static_cast<double>(_player.currentStreamTotalDurationMillis), 0.0, 1.0));
        _indicator.onPlaybackProgress(target);
        _indicator.hide(QStringLiteral("seek_completed"));
    } catch (const std::exception& error) {
        // An exception can also come out of an await, so the lifetime is checked here too before a
        // member is used.
        if (lifetime.ended())
            co_return;
        log(QStringLiteral("Error during seek: ") + QString::fromUtf8(error.what()));
        _indicator.hide(QStringLiteral("seek_error"));
    }
}

// Gives true only if the seek was confirmed within two attempts. A successful reply from the host
// is not enough, since it says that the command was taken and not that playback has reached the
// position.
QCoro::Task<bool> NativeAppCommunication::seekToInitialPosition(qint64 positionMs)
{
    if (positionMs < 1) {
        log(QStringLiteral("Skipping initial seek (positionMs <= 0)"));
        co_return false;
    }
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const qint64 seconds = positionMs / 1000;
    // The seconds are padded to two digits: 3725000 ms is 3725 s and shows as 62:05.
    _indicator.showLoading(
        QStringLiteral("Resuming at %1:%2...").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    _seekSaveUrl = _globals.currentUrl;
    bool confirmed = false;
    // The host never sends "initialSeekComplete"; a reported time near the target confirms the seek. One more seek
    // when none confirms within 5 s.
    for (int attempt = 1; attempt <= 2 && !confirmed; ++attempt) {
        // Each attempt has a wait of its own, so nothing left over from the first can settle the
        // second.
        auto wait = std::make_unique<SeekWait>();
        SeekWait* waiting = wait.get();
        startRenderWait(positionMs);
        // Holds a plain pointer to the wait, so it must be emptied before the wait is destroyed at
        // the end of the pass.
        _onSeekConfirmed = [waiting] {
            waiting->settle(true);
        };
        const QMetaObject::Connection completeListener = connect(
            this, &NativeAppCommunication::incomingCall, waiting, [waiting, this](const glaze::MethodCall& call) {
                if (call.method == u"initialSeekComplete") {
                    log(QStringLiteral("Received initialSeekComplete callback from native side"));
                    waiting->settle(true);
                }
            });
        // The wait is the timer's context object, which ties the callback to its lifetime: once
        // the wait is deleted, the time-out no longer fires.
        _clock.singleShot(kInitialSeekWaitMs, waiting, [waiting] { waiting->settle(false); });
        glaze::ValueMap arguments{{QStringLiteral("positionMs"), positionMs}};
        const glaze::MethodReply reply =
            co_await _channel.call(QStringLiteral("seekToInitialPosition"), std::move(arguments));
        if (lifetime.ended())
            co_return false;
        if (!reply.isSuccess()) {
            log(QStringLiteral("Error during initial seek (attempt %1): %2").arg(attempt).arg(reply.errorMessage));
            // Has no effect if a time report has already confirmed the seek; the result then stays
            // true despite the error reply.
            waiting->settle(false);
            if (attempt == 2)
                log(QStringLiteral("Failed to perform initial seek after 2 attempts"));
            else {
                // Reached only on the first attempt, so the pause before the second is 500 ms.
                co_await _clock.sleep(attempt * 500);
                if (lifetime.ended())
                    co_return false;
            }
        } else {
            log(QStringLiteral("Initial seek command sent successfully (attempt %1)").arg(attempt));
            // The confirmation may have come during the channel call. The signal is not repeated,
            // so waiting for it after that would never end.
            if (!waiting->isSettled())
                co_await qCoro(waiting, &SeekWait::settled);
            if (lifetime.ended())
                co_return false;
            if (!waiting->result() && attempt == 1)
                log(QStringLiteral("Seek operation timed out after 5 seconds"));
        }
        confirmed = waiting->result();
        disconnect(completeListener);
        _onSeekConfirmed = {};
    }
    log(confirmed ? QStringLiteral("Seek operation completed successfully")
                  : QStringLiteral("Seek operation failed or timed out"));
    // Until the host reports Playing, the resume text gives way to the general loading text; once
    // playing, the indicator is left to the state handlers.
    if (!_isPlaying)
        _indicator.showLoading(QStringLiteral("Loading..."));
    co_return confirmed;
}

}  // namespace korvid::playback

#include "native_app_seeking.moc"
