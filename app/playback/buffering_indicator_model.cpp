/*
 * Drives the state machine behind the status indicator over the video. Show requests pass through
 * the guards that apply to them, write the shared state, arm a timer where one is needed and emit
 * changed(). Ordinary hides go through hide(), which may refuse them while visibility is forced;
 * accepted and forced hides both end in settleHidden(), which stops the timers. The watchdog, the
 * seek limit and the reconnect limit share one timeout slot, so arming one replaces another.
 * Position queries run as coroutines, and their answers are checked against the model's lifetime
 * and state before use.
 */
#include "app/playback/buffering_indicator_model.h"

#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvid::playback {

namespace {

// The most tries a retry names: a count above it is shown as the last try.
constexpr int kRetryTries = 7;

// Hides that pass forced visibility. A paused, stopped or ended player has nothing left to wait for, so those
// hides pass too; otherwise a forced spinner would stay over a still picture for good.
bool passesForcedVisibility(const QString& reason)
{
    // Compared whole and case-sensitive. The three expiry reasons "timeout", "seeking_timeout" and
    // "reconnecting_timeout" are not listed, so forced visibility refuses them.
    static constexpr std::array<const char16_t*, 8> kExempt = {
        u"progress_complete", u"video_started", u"seek_progress_detected", u"playback_progress",
        u"forced_reset",      u"paused_state",  u"stopped_state",          u"end_reached_state"};
    return std::any_of(kExempt.begin(), kExempt.end(), [&](const char16_t* exempt) { return reason == exempt; });
}

// Keeps a query that threw apart from a player that answered without a position.
struct PositionAnswer {
    std::optional<qint64> position;
    bool failed = false;  // the query threw
};

// Asks the player once. The query is a copy: the model may go while the answer is awaited.
QCoro::Task<PositionAnswer> askPosition(BufferingIndicatorModel::PositionQuery query)
{
    PositionAnswer answer;
    try {
        answer.position = co_await query();
    } catch (...) {
        // The exception becomes a flag, so the caller always resumes normally and can check the
        // model's lifetime before it touches a member.
        answer.failed = true;
    }
    co_return answer;
}

// Matches parts of the reason, case-sensitive: "decoder_failed" opens the period, "stopped_state"
// does not.
bool opensErrorPeriod(const QString& reason)
{
    return reason.contains(u"error") || reason.contains(u"failed") || reason.contains(u"permanent") ||
           reason.contains(u"native");
}

}  // namespace

QString indicatorStateText(IndicatorState state)
{
    switch (state) {
        case IndicatorState::hidden:
            return QStringLiteral("IndicatorState.hidden");
        case IndicatorState::loading:
            return QStringLiteral("IndicatorState.loading");
        case IndicatorState::buffering:
            return QStringLiteral("IndicatorState.buffering");
        case IndicatorState::seeking:
            return QStringLiteral("IndicatorState.seeking");
        case IndicatorState::retrying:
            return QStringLiteral("IndicatorState.retrying");
    }
    return {};
}

BufferingIndicatorModel::BufferingIndicatorModel(const glaze::Clock& clock, const Logger& logger, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger)
{
}

BufferingIndicatorModel::~BufferingIndicatorModel()
{
    // Ended first, so that a coroutine still waiting for a position sees it on resuming and leaves
    // without touching members.
    _lifetime.end();
    cancelTimeout();
    stopSeekingPoll();
    cancelRetryBlink();
}

void BufferingIndicatorModel::log(const QString& text) const
{
    _logger.logD(QStringLiteral("[BufferingIndicator] ") + text);
}

// Division drops the fraction: 1999 ms counts as 1 s, so a 2 s guard lifts at exactly 2000 ms.
qint64 BufferingIndicatorModel::wholeSecondsSince(qint64 thenMs) const
{
    return (_clock.nowMs() - thenMs) / 1000;
}

// Reads only; an expired period stays recorded until passErrorGuard() or forceReset() clears it.
bool BufferingIndicatorModel::errorPeriodOpen() const
{
    return _errorForceHide && _errorForceHideTime && wholeSecondsSince(*_errorForceHideTime) < kErrorPeriodS;
}

bool BufferingIndicatorModel::passErrorGuard(const char* operation)
{
    if (!_errorForceHide || !_errorForceHideTime)
        return true;
    // At 14,999 ms this is 14 < 15 and refuses; at 15,000 ms the period is closed below and the
    // request passes.
    if (wholeSecondsSince(*_errorForceHideTime) < kErrorPeriodS) {
        log(QLatin1String(operation) + QStringLiteral(" refused: error force-hide period"));
        return false;
    }
    _errorForceHide = false;
    _errorForceHideTime.reset();
    return true;
}

bool BufferingIndicatorModel::passErrorAndRetryGuards(const char* operation)
{
    if (!passErrorGuard(operation))
        return false;
    if (_currentState == IndicatorState::retrying) {
        log(QLatin1String(operation) + QStringLiteral(" refused while retrying"));
        return false;
    }
    return true;
}

// Neither touches timers nor emits changed(); the caller does both after it.
void BufferingIndicatorModel::showFromStart(IndicatorState state, const QString& text, bool retrying)
{
    _isVisible = true;
    _currentState = state;
    _statusText = text;
    _progress = 0;
    _lastPercentage = 0;
    _isRetrying = retrying;
    _lastUpdateTime = _clock.nowMs();
}

// Leaves _progress and _lastPercentage as they are, so startBuffering() can resume at the earlier
// progress; forceHide() zeroes them before it comes here.
void BufferingIndicatorModel::settleHidden(const QString& reason)
{
    _isVisible = false;
    _currentState = IndicatorState::hidden;
    _statusText.clear();
    _isRetrying = false;
    _lastHideReason = reason;
    ++_seekGeneration;
    cancelTimeout();
    stopSeekingPoll();
    cancelRetryBlink();
    Q_EMIT changed();
}

void BufferingIndicatorModel::armTimeout(int ms, std::function<void()> onExpiry)
{
    cancelTimeout();
    _timeoutTimer = _clock.createTimer();
    _timeoutTimer->setSingleShot(true);
    _onTimeout = std::move(onExpiry);
    connect(_timeoutTimer.get(), &glaze::Timer::timeout, this, [this] {
        // Moved out before the call because the expiry may reach cancelTimeout() through hide(),
        // which clears _onTimeout; the local copy keeps the running function alive.
        std::function<void()> expiry = std::move(_onTimeout);
        if (expiry)
            expiry();
    });
    _timeoutTimer->start(ms);
}

void BufferingIndicatorModel::cancelTimeout()
{
    if (_timeoutTimer) {
        _timeoutTimer->stop();
        // The cancel can run inside this timer's own timeout signal, so the timer must outlive the
        // call and is deleted later from the event loop.
        _timeoutTimer.release()->deleteLater();
    }
    _onTimeout = {};
}

// Within the error period the old timeout is still cancelled, but no watchdog replaces it.
void BufferingIndicatorModel::resetTimeoutTimer()
{
    cancelTimeout();
    if (errorPeriodOpen())
        return;
    armTimeout(kWatchdogMs, [this] {
        if (errorPeriodOpen())
            return;
        if (_isVisible)
            hide(QStringLiteral("timeout"));
    });
}

void BufferingIndicatorModel::stopSeekingPoll()
{
    if (_seekingPollTimer) {
        _seekingPollTimer->stop();
        _seekingPollTimer.release()->deleteLater();
    }
    _seekStartPosition.reset();
}

void BufferingIndicatorModel::cancelRetryBlink()
{
    if (_retryBlinkTimer) {
        _retryBlinkTimer->stop();
        _retryBlinkTimer.release()->deleteLater();
    }
}

// The signal is queued, so listeners run after updateProgress() has returned and read the state as
// it is then.
void BufferingIndicatorModel::notifyAfterFrame()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

void BufferingIndicatorModel::showLoading(const QString& message)
{
    if (!passErrorAndRetryGuards("showLoading"))
        return;
    // Hides do not set _lastUpdateTime, so loading is also refused when the indicator was hidden
    // less than 2 s after its last update.
    if (_lastUpdateTime && wholeSecondsSince(*_lastUpdateTime) < kLoadingGuardS) {
        log(QStringLiteral("showLoading refused: within 2 s of the last update"));
        return;
    }
    showFromStart(IndicatorState::loading, message, false);
    // Loading runs without a watchdog: it stays until a hide or another state replaces it. If it
    // replaced a seek, the seek poll stops itself at its next tick.
    cancelTimeout();
    Q_EMIT changed();
}

void BufferingIndicatorModel::startBuffering()
{
    if (!passErrorAndRetryGuards("startBuffering"))
        return;
    // A repeated request with no progress yet just restarts the watchdog; nothing visible changed,
    // so listeners are not told.
    if (_isVisible && _lastPercentage == 0 && !_isRetrying && _currentState == IndicatorState::buffering) {
        resetTimeoutTimer();
        return;
    }
    _isVisible = true;
    _currentState = IndicatorState::buffering;
    _statusText.clear();
    // Progress already reported is kept: after 40 % the indicator comes back at 0.4 and not at 0.
    if (_lastPercentage == 0)
        _progress = 0;
    _isRetrying = false;
    _lastUpdateTime = _clock.nowMs();
    resetTimeoutTimer();
    Q_EMIT changed();
}

void BufferingIndicatorModel::updateProgress(double percent)
{
    if (!passErrorGuard("updateProgress"))
        return;
    if (_currentState == IndicatorState::loading)
        return;
    // Drops steps under half a point: after 40, 40.3 is ignored and 40.5 passes. Dropped reports
    // do not restart the watchdog either. From 99 on every report passes, so 100 still completes
    // after 99.8.
    if (std::abs(_lastPercentage - percent) < 0.5 && _isVisible && _lastPercentage < 99)
        return;
    _lastPercentage = percent;
    // Shown even when percent is already 100, since hide() ignores a request while nothing is
    // visible.
    if (!_isVisible) {
        _isVisible = true;
        _currentState = IndicatorState::buffering;
        _statusText.clear();
        _isRetrying = false;
    } else if (_currentState == IndicatorState::seeking) {
        _currentState = IndicatorState::buffering;
        _statusText.clear();
    }
    // Progress breaks a row of watchdog expiries, but visibility that is already forced stays
    // forced.
    _consecutiveTimeouts = 0;
    if (percent >= 100) {
        hide(QStringLiteral("progress_complete"));
        return;
    }
    // Capped below full, as completion is a hide: 99.5 shows as 0.99, and a negative percentage as
    // 0.
    _progress = std::clamp(percent / 100.0, 0.0, 0.99);
    _isRetrying = false;
    _lastUpdateTime = _clock.nowMs();
    resetTimeoutTimer();
    notifyAfterFrame();
}

void BufferingIndicatorModel::showSeeking()
{
    // The state switches at once; a hide that arrives before the player's position answer wins over it.
    const quint64 generation = ++_seekGeneration;
    _seekStartPosition.reset();
    showFromStart(IndicatorState::seeking, QStringLiteral("Seeking"), false);
    if (_seekingPollTimer)
        _seekingPollTimer->stop();
    _seekingPollTimer = _clock.createTimer();
    connect(_seekingPollTimer.get(), &glaze::Timer::timeout, this,
            [this] { glaze::startGuarded(checkSeekProgress(), {}); });
    _seekingPollTimer->start(kSeekPollMs);
    // Takes the timeout slot from a running watchdog, so a seek gets 20 s instead of 15 s.
    armTimeout(kSeekLimitMs, [this] {
        if (_currentState != IndicatorState::seeking)
            return;
        stopSeekingPoll();
        hide(QStringLiteral("seeking_timeout"));
    });
    Q_EMIT changed();
    glaze::startGuarded(fillSeekStart(generation), {});
}

QCoro::Task<> BufferingIndicatorModel::fillSeekStart(quint64 seekGeneration)
{
    if (!_positionQuery)
        co_return;
    // Taken before the wait, because afterwards the model itself may be gone.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const PositionAnswer answer = co_await askPosition(_positionQuery);
    // The lifetime is tested first, so the members after it are not read once the model has ended.
    // With two quick seeks, the first answer carries the older generation and is dropped.
    if (lifetime.ended() || seekGeneration != _seekGeneration || _currentState != IndicatorState::seeking)
        co_return;
    _seekStartPosition = answer.position;
}

QCoro::Task<> BufferingIndicatorModel::checkSeekProgress()
{
    // The state may have moved on without stopping the poll, as startBuffering() does; the next
    // tick then ends it.
    if (_currentState != IndicatorState::seeking) {
        stopSeekingPoll();
        co_return;
    }
    if (!_positionQuery)
        co_return;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const PositionAnswer answer = co_await askPosition(_positionQuery);
    if (lifetime.ended())
        co_return;
    if (answer.failed) {
        log(QStringLiteral("seek poll: position query failed"));
        co_return;
    }
    // Checked again because a hide or another state may have come in during the wait.
    if (_currentState != IndicatorState::seeking)
        co_return;
    const std::optional<qint64>& position = answer.position;
    if (!position || !_seekStartPosition) {
        log(QStringLiteral("seek poll: position unknown"));
        co_return;
    }
    // Movement in either direction counts: from a start of 60,000 ms, 60,500 is not enough and
    // 60,501 hides.
    if (std::abs(*position - *_seekStartPosition) > 500) {
        stopSeekingPoll();
        hide(QStringLiteral("seek_progress_detected"));
    }
}

// Any call means the video is moving, so the position itself is not read. A retry is left on
// screen.
void BufferingIndicatorModel::onPlaybackProgress(qint64 /*positionMs*/)
{
    if (!_isVisible || _currentState == IndicatorState::retrying)
        return;
    if (_currentState == IndicatorState::seeking)
        stopSeekingPoll();
    // Cleared here because hide() lifts forced visibility by itself only for "progress_complete"
    // and "video_started".
    _forceVisible = false;
    _consecutiveTimeouts = 0;
    hide(QStringLiteral("playback_progress"));
}

// Unlike onPlaybackProgress(), this also ends a retry.
void BufferingIndicatorModel::setVideoStarted()
{
    _consecutiveTimeouts = 0;
    _forceVisible = false;
    if (_isVisible)
        hide(_currentState == IndicatorState::seeking ? QStringLiteral("seek_progress_detected")
                                                      : QStringLiteral("video_started"));
}

void BufferingIndicatorModel::hide(const QString& reason)
{
    if (!_isVisible && reason != u"forced_reset")
        return;
    // A refused hide keeps the indicator up under a fresh watchdog. With progress showing nothing
    // else changes; otherwise it restarts from zero and listeners are told 50 ms later.
    if (_forceVisible && !passesForcedVisibility(reason)) {
        log(QStringLiteral("hide refused in forced visibility: ") + reason);
        resetTimeoutTimer();
        if (_isVisible && _progress > 0)
            return;
        _isVisible = true;
        _progress = 0;
        _isRetrying = false;
        _clock.singleShot(50, this, [this] { Q_EMIT changed(); });
        return;
    }
    if (reason == u"timeout") {
        // Counted after the refusal check, so the second expiry in a row still hides; the flag it
        // sets then holds the next showing.
        if (++_consecutiveTimeouts >= 2)
            _forceVisible = true;
    } else if (reason == u"progress_complete" || reason == u"video_started") {
        _consecutiveTimeouts = 0;
        _forceVisible = false;
    }
    settleHidden(reason);
}

// Skips the checks of hide(): it works under forced visibility and when already hidden. Each
// error-class reason starts the 15 s anew.
void BufferingIndicatorModel::forceHide(const QString& reason)
{
    if (opensErrorPeriod(reason)) {
        _errorForceHide = true;
        _errorForceHideTime = _clock.nowMs();
    }
    _progress = 0;
    _lastPercentage = 0;
    _forceVisible = false;
    _consecutiveTimeouts = 0;
    settleHidden(reason);
    if (reason.contains(u"native") || reason.contains(u"error")) {
        // These calls only log whether the indicator came back; they change no state.
        for (int delay : {500, 1000, 2000}) {
            _clock.singleShot(delay, this, [this, delay] {
                log(QStringLiteral("after forceHide +%1 ms: visible=%2 state=%3")
                        .arg(delay)
                        .arg(_isVisible ? QStringLiteral("true") : QStringLiteral("false"),
                             indicatorStateText(_currentState)));
            });
        }
    }
}

void BufferingIndicatorModel::hideBuffering(const QString& reason)
{
    _forceVisible = false;
    _consecutiveTimeouts = 0;
    forceHide(reason);
}

void BufferingIndicatorModel::showReconnecting(const QString& message)
{
    if (!passErrorGuard("showReconnecting"))
        return;
    showFromStart(IndicatorState::retrying, message, true);
    // Takes the watchdog's slot, which gives a reconnect 30 s.
    armTimeout(kReconnectLimitMs, [this] {
        if (_currentState == IndicatorState::retrying)
            hide(QStringLiteral("reconnecting_timeout"));
    });
    Q_EMIT changed();
}

// Passes no guard, so a retry shows even within the error period, though then without a watchdog.
// The message is only stored; the shown text is built here: count 9 with code "E5" gives "Retrying
// (7/7) - Error E5...", count 0 without a code gives "Retrying...".
void BufferingIndicatorModel::showRetry(int retryCount, const std::optional<QString>& errorCode, const QString& message)
{
    _retryMessage = message;
    _forceVisible = true;
    QString text = QStringLiteral("Retrying");
    if (retryCount >= 1)
        text += QStringLiteral(" (%1/%2)").arg(std::min(retryCount, kRetryTries)).arg(kRetryTries);
    if (errorCode && !errorCode->isEmpty())
        text += QStringLiteral(" - Error ") + *errorCode;
    text += QStringLiteral("...");
    _statusText = text;
    _isVisible = true;
    _currentState = IndicatorState::retrying;
    _progress = 0;
    _isRetrying = true;
    _lastUpdateTime = _clock.nowMs();
    resetTimeoutTimer();
    cancelRetryBlink();
    _retryBlinkTimer = _clock.createTimer();
    _retryBlinkTimer->setSingleShot(true);
    // After 500 ms the retry text gives way to plain buffering, still with forced visibility. The
    // check is needed because updateProgress() can clear _isRetrying without stopping this timer.
    connect(_retryBlinkTimer.get(), &glaze::Timer::timeout, this, [this] {
        if (!_isRetrying || _currentState != IndicatorState::retrying)
            return;
        _isRetrying = false;
        _currentState = IndicatorState::buffering;
        _statusText.clear();
        Q_EMIT changed();
    });
    _retryBlinkTimer->start(kRetryBlinkMs);
    Q_EMIT changed();
}

// Also closes the error period, so buffering is accepted at once; _lastUpdateTime stays, so the 2
// s loading guard still applies.
void BufferingIndicatorModel::forceReset()
{
    _isVisible = false;
    _currentState = IndicatorState::hidden;
    _statusText.clear();
    _progress = 0;
    _isRetrying = false;
    _lastPercentage = 0;
    _consecutiveTimeouts = 0;
    _forceVisible = false;
    _retryMessage.reset();
    _errorForceHide = false;
    _errorForceHideTime.reset();
    cancelTimeout();
    stopSeekingPoll();
    cancelRetryBlink();
    // This reason passes although the indicator is already hidden; settleHidden() then records it
    // and invalidates a pending seek answer.
    hide(QStringLiteral("forced_reset"));
    Q_EMIT changed();
}

}  // namespace korvid::playback
