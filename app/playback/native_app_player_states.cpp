// NativeAppCommunication's player states: opening, playing with its rendering wait, paused, stopped, error, end, time.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/foundation/util/vod_progress.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/native_app_shared.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"

#include <cmath>

namespace korvid::playback {

namespace {

// The user's text for a player error.
QString errorText(const std::optional<glaze::ValueMap>& details)
{
    // The text is built in layers: the generic default gives way to a non-empty message, or
    // failing that to non-empty details, and the HTTP code is looked at last. A known code
    // replaces whatever was chosen, any other is appended: message "Timeout" with code 502 gives
    // "Timeout (HTTP 502)", with code 404 it gives "Stream not found (404)".
    QString text = QStringLiteral("Playback Error");
    if (!details)
        return text;
    const glaze::Value& message = details->value(QStringLiteral("message"));
    const glaze::Value& extra = details->value(QStringLiteral("details"));
    if (message.isString() && !message.string().isEmpty())
        text = message.string();
    else if (extra.isString() && !extra.string().isEmpty())
        text = extra.string();
    const glaze::Value* code = details->find(QStringLiteral("httpCode"));
    if (!code)
        return text;
    // The code may arrive as a string or a number, so both are brought to text before comparing. A
    // value of another type becomes an empty string, which matches no case and adds no suffix.
    const QString codeText = code->isString()   ? code->string()
                             : code->isNumber() ? QString::number(code->toInt())
                             : code->isNull()   ? QStringLiteral("null")
                                                : QString();
    if (codeText == u"404")
        return QStringLiteral("Stream not found (404)");
    if (codeText == u"403")
        return QStringLiteral("Access forbidden (403)");
    if (codeText == u"410")
        return QStringLiteral("Stream expired or unavailable (410)");
    if (codeText == u"500")
        return QStringLiteral("Server error (500)");
    if (!codeText.isEmpty() && codeText != u"null")
        text += QStringLiteral(" (HTTP ") + codeText + u')';
    return text;
}

}  // namespace

using native_app::isVodStream;
using native_app::kTag;
using native_app::seriesIdOf;

// The state is taken by value because this is a coroutine: its own copy lives in the coroutine
// frame and stays valid across the awaits below.
QCoro::Task<> NativeAppCommunication::onState(QString state)
{
    if (state == u"Playing") {
        onPlaying();
    } else if (state == u"Paused") {
        onPaused();
        co_await saveCurrentProgress();
    } else if (state == u"Stopped") {
        co_await onStopped();
        co_await saveCurrentProgress();
    } else if (state == u"Buffering") {
        setBuffering(true);
        if (_window.dismissStartupScreen)
            _window.dismissStartupScreen();
        // Buffering leaves the playing flag alone, unlike Opening, so a stall in the middle of
        // playback does not count as a stop.
        _indicator.startBuffering();
        onMediaSwitchCompleted();
    } else if (state == u"Opening") {
        onOpening();
    } else if (state == u"Error") {
        // A bare state carries no details, so the toast shows the default text and an error
        // recorded earlier in lastPlaybackError is kept.
        onError(std::nullopt);
        co_await saveCurrentProgress();
    } else if (state == u"LoudnessChanged") {
        // A loudness report is taken as proof of playback. It only corrects the flags and the
        // indicator; the timers, the rendering wait and the resume seek stay with onPlaying.
        setPlaying(true);
        setStopped(false);
        setBuffering(false);
        updateCachedPlayingState(true);
        _indicator.hide(QStringLiteral("loudness_implies_playing"));
    } else {
        log(QStringLiteral("Unhandled player state from mediaPlayerStateChanged: ") + state);
    }
}

// Resets the display for new media but leaves _renderTargetPositionMs untouched, because onPlaying
// still has to read the resume position stored there.
void NativeAppCommunication::onOpening()
{
    if (_window.dismissStartupScreen)
        _window.dismissStartupScreen();
    setBuffering(true);
    setPlaying(false);
    setStopped(false);
    updateCachedPlayingState(false);
    _indicator.startBuffering();
    setProgress(0.0);
}

// Begins a wait that onTime ends. With a target, a reported time close to it confirms the wait;
// without one, a positive time confirms it once enough time has passed since this moment.
void NativeAppCommunication::startRenderWait(std::optional<qint64> target)
{
    _isWaitingForRendering = true;
    _renderTargetPositionMs = target;
    _waitingForRenderingSince = _clock.monotonicMs();
    // Timers keep the generation they were set for and compare it when they fire, so starting or
    // clearing a wait makes the older ones do nothing.
    ++_renderWaitGeneration;
}

// Drops the target together with the flag. A caller that still needs the target has to copy it
// first, as onStopped and onTime do.
void NativeAppCommunication::clearWaitingForRendering()
{
    _isWaitingForRendering = false;
    _renderTargetPositionMs.reset();
    _waitingForRenderingSince.reset();
    ++_renderWaitGeneration;
}

void NativeAppCommunication::onPlaying()
{
    setPlaying(true);
    setStopped(false);
    setBuffering(false);
    updateCachedPlayingState(true);
    _globals.playbackState.savePlayingState(_globals, true);
    startProgressTimer();
    if (_globals.currentLiveStream)
        startLiveTimelineTimer();
    else
        stopLiveTimelineTimer();
    if (_window.dismissStartupScreen)
        _window.dismissStartupScreen();
    // The track lists are asked for on the first Playing only, so a resume after a pause does not
    // run the automatic track choice again.
    if (!_tracksAsked) {
        _tracksAsked = true;
        getTracksInfo();
    }
    // A repeated Playing during a wait ends here; otherwise it would start a second wait and
    // another resume seek.
    if (_isWaitingForRendering)
        return;

    // startRenderWait raises the counter by one, so this is the number the wait below will have:
    // at 7 now, the wait and its timers belong to 8.
    const quint64 generation = _renderWaitGeneration + 1;
    // With neither a host target nor an app-side seek position, playback starts from the beginning
    // and no seek has to be confirmed.
    if (_renderTargetPositionMs.value_or(0) <= 0 && _globals.initialSeekPositionMs < 1) {
        startRenderWait(std::nullopt);
        _clock.singleShot(kPlayingConfirmMs, this, [this, generation] {
            // Normally onTime confirms the rendering. This fallback hides the indicator if
            // playback still runs and the same wait is still open when the delay ends.
            if (_isPlaying && _isWaitingForRendering && generation == _renderWaitGeneration) {
                _isWaitingForRendering = false;
                _indicator.hide(QStringLiteral("playing_state_confirmed"));
            }
        });
        onMediaSwitchCompleted();
        return;
    }
    // One seek per start. setMedia handed the host its resume position, which the host performs itself; only a
    // play after a stop leaves the seek to the app.
    if (_indicator.currentState() != IndicatorState::seeking)
        _indicator.showSeeking();
    // A positive target at this point was left before playback began and means that the host does
    // the seek. Otherwise initialSeekPositionMs is at least 1, or the branch above would have
    // returned.
    const bool hostSeeks = _renderTargetPositionMs.value_or(0) > 0;
    const qint64 target = hostSeeks ? *_renderTargetPositionMs : _globals.initialSeekPositionMs;
    startRenderWait(target);
    // Holds back progress saves until the position comes near the target, so the early seconds
    // before the seek lands do not overwrite the saved resume point. Live streams save no progress
    // and need no hold.
    if (!_globals.currentLiveStream)
        _pendingResume = PendingResume{target, _clock.monotonicMs()};
    if (!hostSeeks) {
        // Used up here so that the next Playing does not seek again; the timer below works with
        // its own copy in target.
        _globals.initialSeekPositionMs = 0;
        _clock.singleShot(kInitialSeekDelayMs, this, [this, target] {
            if (_isPlaying)
                start([](NativeAppCommunication* self, qint64 ms) -> QCoro::Task<> {
                    co_await self->seekToInitialPosition(ms);
                }(this, target));
        });
    } else {
        // The host's seek: one more only when no time report confirms it in 5 s.
        _seekSaveUrl = _globals.currentUrl;
        _clock.singleShot(kInitialSeekWaitMs, this, [this, target, generation] {
            if (_isWaitingForRendering && generation == _renderWaitGeneration) {
                log(QStringLiteral("Initial seek not confirmed after 5 s, sending it once more"));
                send(QStringLiteral("seekToInitialPosition"), glaze::ValueMap{{QStringLiteral("positionMs"), target}});
            }
        });
    }
    // Last resort for a wait that no time report confirms, so that the indicator cannot stay up
    // for good. It acts only on the wait started above, since any later start or clear has changed
    // the generation.
    _clock.singleShot(kRenderSafetyMs, this, [this, generation] {
        if (_isWaitingForRendering && generation == _renderWaitGeneration) {
            _globals.logger().logI(QStringLiteral("_handlePlayingState: Safety timeout - hiding indicator after 20s"));
            clearWaitingForRendering();
            _indicator.hide(QStringLiteral("playing_state_timeout"));
        }
    });
    onMediaSwitchCompleted();
}

void NativeAppCommunication::onPaused()
{
    setPlaying(false);
    setBuffering(false);
    updateCachedPlayingState(false);
    // Pausing ends the wait, which also disarms the confirmation, repeat-seek and safety timers
    // set by onPlaying.
    clearWaitingForRendering();
    _indicator.hide(QStringLiteral("paused_state"));
    _globals.playbackState.savePlayingState(_globals, false);
    // Started, not awaited: the position query finishes later, while the rest of the pause
    // handling goes on at once.
    start(saveProgressOnPause());
    stopLiveTimelineTimer();
    if (_window.releaseKeepAwake)
        start(_window.releaseKeepAwake());
    start([](NativeAppCommunication* self) -> QCoro::Task<> {
        co_await self->disableNativeWakelock();
    }(this));
    stopProgressTimer();
}

QCoro::Task<> NativeAppCommunication::onStopped()
{
    // The host reports a stop for the media a switch replaces: that stop is not the end of what plays next.
    const bool replacedMedia = _isMediaSwitchInProgress;
    stopProgressTimer();
    setPlaying(false);
    setStopped(true);
    setBuffering(false);
    updateCachedPlayingState(false);
    // The replaced media's stop comes after setMedia handed the host the next one's resume position: that stays.
    const std::optional<qint64> nextTarget = replacedMedia ? _renderTargetPositionMs : std::nullopt;
    clearWaitingForRendering();
    // Clearing the wait has just erased the target, so the next item's is put back. With 90000 ms
    // stored, the following onPlaying finds it positive and treats the seek as the host's.
    _renderTargetPositionMs = nextTarget;
    _indicator.hide(QStringLiteral("stopped_state"));
    // The object may be destroyed while a coroutine is suspended. The watch is taken beforehand
    // and checked after each await, before a member is touched.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const QString& lifecycle = _player.appLifecycleState;
    if (lifecycle == u"stop" || lifecycle == u"shutdown" || lifecycle == u"shutdown_requested") {
        log(QStringLiteral("Stopped: keeping the screen keep-awake as it is (app state ") + lifecycle + u')');
    } else if (_window.releaseKeepAwake) {
        // A failed release is only logged, so the wakelock, the timeline timer and the keep-alive
        // are still dealt with.
        try {
            co_await _window.releaseKeepAwake();
        } catch (const std::exception& error) {
            if (!lifetime.ended())
                _globals.logger().logE(kTag + QStringLiteral("keep-awake release failed: ") +
                                       QString::fromUtf8(error.what()));
        }
    }
    if (lifetime.ended())
        co_return;
    co_await disableNativeWakelock();
    if (lifetime.ended())
        co_return;
    onMediaSwitchCompleted();
    stopLiveTimelineTimer();
    // When the stop belongs to replaced media the keep-alive is left running, as the item that
    // follows may depend on it.
    if (!replacedMedia)
        stopPlexLiveKeepAlive();
}

void NativeAppCommunication::onError(const std::optional<glaze::ValueMap>& details)
{
    _indicator.hideBuffering(QStringLiteral("error_state_received"));
    _indicator.hide(QStringLiteral("error_state_backup"));
    // An error without details must not wipe out the fuller ones from an earlier call.
    if (details)
        _player.lastPlaybackError = details;
    stopProgressTimer();
    // A live stream that is being retried is not reported as stopped: the cached state stays
    // "playing", and _isPlaying is left as it was.
    if (_globals.currentLiveStream && _indicator.currentState() == IndicatorState::retrying) {
        setBuffering(false);
        setStopped(false);
        updateCachedPlayingState(true);
    } else {
        setPlaying(false);
        setStopped(true);
        setBuffering(false);
        updateCachedPlayingState(false);
    }
    _indicator.forceHide(QStringLiteral("final_error_hide"));
    const QString text = errorText(details);
    // Queued, so the toast appears in a later pass of the event loop, after the state handling
    // here is done. With this as context the call is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, text] { util::showToastLong(_globals.logger(), text); }, Qt::QueuedConnection);
    onMediaSwitchCompleted();
    stopPlexLiveKeepAlive();
    stopLiveTimelineTimer();
}

QCoro::Task<> NativeAppCommunication::onEndReached()
{
    stopProgressTimer();
    setProgress(1.0);
    setPlaying(false);
    setStopped(true);
    setBuffering(false);
    updateCachedPlayingState(false);
    _indicator.hide(QStringLiteral("end_reached_state"));
    // Listeners hear of the end before the saved position is reset below.
    Q_EMIT endReached();
    // This host reports the end only when the media really ended, never for a stop or a switch.
    if (!_globals.currentLiveStream && _globals.currentStreamId > 0 && !_globals.currentProviderName.isEmpty()) {
        // A finished item is stored with position 0, so that it does not resume at its very end.
        _globals.playbackState.positionMs = 0;
        if (isVodStream(_globals.currentStream)) {
            const XStream& stream = *_globals.currentStream;
            util::clearVodProgress(_globals, stream.streamType, stream.name, seriesIdOf(stream));
        } else {
            _globals.logger().logD(
                QStringLiteral("[_handleEndReached] Not clearing VOD progress (stream info unavailable or not VOD)"));
        }
        _globals.playbackState.saveToPrefs(_globals);
        if (_window.endOfSeriesItem)
            _window.endOfSeriesItem();
    }
    onMediaSwitchCompleted();
    // Nothing is awaited here, so this statement is what makes the function a coroutine.
    co_return;
}

void NativeAppCommunication::onTime(qint64 timeMs)
{
    // An unknown duration is 0 or less and would make the division meaningless. At 30000 of 120000
    // ms the progress is 0.25.
    if (_player.currentStreamTotalDurationMillis > 0)
        setProgress(static_cast<double>(timeMs) / static_cast<double>(_player.currentStreamTotalDurationMillis));
    // Run for each positive time, even with no save under way, so the hold on saves ends as soon
    // as the seek has landed.
    if (timeMs > 0)
        settleResumeSeek(timeMs);
    feedPlexTracker(timeMs, _player.currentStreamTotalDurationMillis);
    if (!_isWaitingForRendering || timeMs <= 0)
        return;
    bool confirmed = false;
    // A target calls for nearness rather than mere progress, since times reported before the seek
    // takes effect are positive too.
    if (_renderTargetPositionMs)
        confirmed = std::abs(timeMs - *_renderTargetPositionMs) < kRenderTargetToleranceMs;
    else
        confirmed = _waitingForRenderingSince && _clock.monotonicMs() - *_waitingForRenderingSince > kRenderNoTargetMs;
    if (!confirmed)
        return;
    // Copied because clearWaitingForRendering resets the member, and the value is needed for the
    // save below.
    const std::optional<qint64> target = _renderTargetPositionMs;
    clearWaitingForRendering();
    _indicator.hide(QStringLiteral("video_rendering_confirmed"));
    if (target && *target > 0 && !_globals.currentLiveStream && _globals.currentUrl == _seekSaveUrl) {
        // A confirmed resume seek: its position belongs to the item it was made for.
        _globals.playbackState.positionMs = *target;
        _globals.playbackState.saveToPrefs(_globals);
    }
    // The callback is taken out before it runs, so it fires once at most. It settles the wait of
    // seekToInitialPosition, whose coroutine then goes on.
    if (auto confirm = std::exchange(_onSeekConfirmed, {}))
        confirm();
}

}  // namespace korvid::playback
