// NativeAppCommunication's progress saves and timers, the app's pause and resume, the resume-seek hold on saves.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/vod_progress.h"
#include "app/playback/native_app_shared.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <cmath>

namespace korvid::playback {

using native_app::isVodStream;
using native_app::seriesIdOf;

// Asks the host for the position and stores it in the playback state and, for films and series,
// also in the VOD progress record. Errors while storing are logged and not passed on, so the state
// handlers that await this carry on.
QCoro::Task<> NativeAppCommunication::saveCurrentProgress()
{
    if (_globals.currentLiveStream || _globals.currentUrl.isEmpty()) {
        _globals.logger().logD(QStringLiteral("_saveCurrentProgress: Skipping, not VOD or no URL."));
        co_return;
    }
    // Copied before the await: positionSavable compares it with the URL that is current once the
    // answer is in.
    const QString url = _globals.currentUrl;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const qint64 position = co_await getPosition();
    if (lifetime.ended() || !positionSavable(url, position))
        co_return;
    try {
        _globals.playbackState.captureFromGlobals(_globals);
        _globals.playbackState.updatePosition(_globals, position);
        if (isVodStream(_globals.currentStream)) {
            // The reference points into the globals. It is valid because nothing is awaited
            // between the check and the save.
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        } else {
            _globals.logger().logD(
                QStringLiteral("[_saveCurrentProgress] Not saving VOD progress (stream info unavailable or not VOD)"));
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("Error saving progress: ") + QString::fromUtf8(error.what()));
    }
}

// Differs from saveCurrentProgress in writing the position itself, marking the playback as not
// playing and storing that in the preferences, so that a later start finds a paused item.
QCoro::Task<> NativeAppCommunication::saveProgressOnPause()
{
    if (_globals.currentLiveStream || _globals.currentUrl.isEmpty()) {
        _globals.logger().logD(QStringLiteral("_saveCurrentProgressOnPause: Skipping, not VOD or no URL."));
        co_return;
    }
    const QString url = _globals.currentUrl;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const qint64 position = co_await getPosition();
    if (lifetime.ended())
        co_return;
    // Logged only for unchanged media; after a switch the answer is dropped because it belongs to
    // something else, whatever its value.
    if (position < 1 && _globals.currentUrl == url)
        _globals.logger().logD(QStringLiteral("_saveCurrentProgressOnPause: Position is 0 or invalid, not saving"));
    if (!positionSavable(url, position))
        co_return;
    try {
        _globals.playbackState.captureFromGlobals(_globals);
        // Position and playing flag are set after captureFromGlobals, so that the capture cannot
        // replace them before they are stored.
        _globals.playbackState.positionMs = position;
        _globals.playbackState.wasPlaying = false;
        _globals.playbackState.saveToPrefs(_globals);
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("_saveCurrentProgressOnPause: Error saving progress: ") +
                               QString::fromUtf8(error.what()));
    }
}

// Returns true when positions may be saved: no resume is pending, the position is close enough to
// the target, or the time allowed has run out. The last two also end the hold. With a resume to
// 600000 ms, a report of 1200 ms is 598800 ms away and counts as not yet there.
bool NativeAppCommunication::settleResumeSeek(qint64 positionMs)
{
    if (!_pendingResume)
        return true;
    if (std::abs(positionMs - _pendingResume->positionMs) < kRenderTargetToleranceMs) {
        _pendingResume.reset();
        return true;
    }
    // The time limit keeps a seek that never lands from blocking saves for the rest of the
    // playback.
    if (_clock.monotonicMs() - _pendingResume->sinceMs < kRenderSafetyMs)
        return false;
    log(QStringLiteral("Resume seek to %1 ms not confirmed in time: saving positions again")
            .arg(_pendingResume->positionMs));
    // Reset only after the log line above has read the target from it.
    _pendingResume.reset();
    return true;
}

// The order of the checks matters. settleResumeSeek may end the hold, so it is reached only when
// the position is positive and the URL unchanged; an answer about earlier media cannot settle the
// new item's resume.
bool NativeAppCommunication::positionSavable(const QString& url, qint64 positionMs)
{
    // The answer belongs to the media asked about: after a switch it must not land in the next item's record.
    return positionMs > 0 && _globals.currentUrl == url && resumeSeekAllowsSaving(positionMs);
}

bool NativeAppCommunication::resumeSeekAllowsSaving(qint64 positionMs)
{
    if (settleResumeSeek(positionMs))
        return true;
    // Dereferencing is valid here: settleResumeSeek returns false only while the resume is still
    // pending.
    _globals.logger().logD(QStringLiteral("Resume seek to %1 ms not confirmed yet: keeping the saved position, not %2")
                               .arg(*pendingResumeMs())
                               .arg(positionMs));
    return false;
}

void NativeAppCommunication::startProgressTimer()
{
    // Stopping first keeps it to one timer however often Playing is reported, and also removes a
    // timer left from VOD when the stream is now live.
    stopProgressTimer();
    if (_globals.currentLiveStream)
        return;
    _progressTimer = _clock.createTimer();
    connect(_progressTimer.get(), &glaze::Timer::timeout, this, [this] { start(progressTick()); });
    _progressTimer->start(kProgressTimerMs);
}

void NativeAppCommunication::stopProgressTimer()
{
    if (_progressTimer) {
        _progressTimer->stop();
        // Ownership passes to the event loop, which deletes the timer later, so this may be called
        // even while its timeout is being handled. The pointer is null afterwards, and a second
        // call does nothing.
        _progressTimer.release()->deleteLater();
    }
}

// The regular save during playback. It updates the position without capturing the rest of the
// globals, and a zero or failed position simply waits for the next tick.
QCoro::Task<> NativeAppCommunication::progressTick()
{
    if (_globals.currentLiveStream)
        co_return;
    const QString url = _globals.currentUrl;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const qint64 position = co_await getPosition();
    // Live is checked again because the stream may have changed while the host was answering.
    if (lifetime.ended() || _globals.currentLiveStream || !positionSavable(url, position))
        co_return;
    try {
        _globals.playbackState.updatePosition(_globals, position);
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::saveVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream), position);
        }
    } catch (const std::exception& error) {
        _globals.logger().logE(QStringLiteral("Progress timer error: ") + QString::fromUtf8(error.what()));
    }
}

void NativeAppCommunication::feedPlexTracker(qint64 positionMs, qint64 durationMs)
{
    if (!_player.plexPlaybackActive || !_player.plex.positionUpdate)
        return;
    // Runs alongside the caller, so a slow or failing tracker does not hold up onTime. The
    // callback checks the watch because the failure may come after this object is gone.
    glaze::startGuarded(
        _player.plex.positionUpdate(positionMs, std::max<qint64>(durationMs, 0)),
        [this, lifetime = _lifetime.watch()](const QString& text, auto) {
            if (!lifetime.ended())
                _globals.logger().logW(native_app::kTag + QStringLiteral("Plex tracker update failed: ") + text);
        });
}

// Live counterpart of the progress timer; onPlaying and lifecycleResume start one or the other,
// depending on the stream.
void NativeAppCommunication::startLiveTimelineTimer()
{
    stopLiveTimelineTimer();
    if (!_globals.currentLiveStream)
        return;
    // Only the Plex timeline reads the live position: duration 0 lets the tracker use the programme's.
    _liveTimelineTimer = _clock.createTimer();
    connect(_liveTimelineTimer.get(), &glaze::Timer::timeout, this, [this] { start(liveTimelineTick()); });
    _liveTimelineTimer->start(kLiveTimelineMs);
}

QCoro::Task<> NativeAppCommunication::liveTimelineTick()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        const qint64 position = co_await getPosition();
        // Checked after the await and not before, as Plex playback may have ended while the
        // position was being fetched.
        if (lifetime.ended() || position <= 0 || !_player.plexPlaybackActive || !_player.plex.positionUpdate)
            co_return;
        co_await _player.plex.positionUpdate(position, 0);
    } catch (const std::exception& error) {
        if (!lifetime.ended())
            _globals.logger().logW(QStringLiteral("Live timeline poll failed: ") +
                                   _globals.logger().mask(QString::fromUtf8(error.what())));
    }
}

void NativeAppCommunication::stopPlexLiveKeepAlive()
{
    if (_player.plex.stopLiveKeepAlive)
        _player.plex.stopLiveKeepAlive();
}

void NativeAppCommunication::stopLiveTimelineTimer()
{
    if (_liveTimelineTimer) {
        _liveTimelineTimer->stop();
        _liveTimelineTimer.release()->deleteLater();
    }
}

// Leaves _isPlaying as it is, because lifecycleResume relies on it to decide whether a timer has
// to run again.
void NativeAppCommunication::lifecyclePause()
{
    _player.appLifecycleState = QStringLiteral("pause");
    start(saveCurrentProgress());
    stopProgressTimer();
    stopLiveTimelineTimer();
}

void NativeAppCommunication::lifecycleResume()
{
    _player.appLifecycleState = QStringLiteral("resume");
    // Paused or stopped media gets no timer here; the next Playing starts it.
    if (!_isPlaying)
        return;
    if (_globals.currentLiveStream)
        startLiveTimelineTimer();
    else
        startProgressTimer();
}

}  // namespace korvid::playback
