#pragma once

#include "glaze/lifetime.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::playback {

enum class IndicatorState { hidden, loading, buffering, seeking, retrying };

// "IndicatorState.<name>", as log lines write it.
QString indicatorStateText(IndicatorState state);

// Whether the status indicator over the video shows and what it says. Callers send requests freely; the model
// filters them: a 15 s watchdog on buffering without progress, forced visibility after two watchdog expiries in a
// row or on a retry, a 15 s period after an error-class force hide in which loading and buffering are refused, and
// time and value guards on loading and progress. isVisible() is true exactly when the state is not hidden.
// One per window; GUI thread only. changed() is the listeners' notification.
class BufferingIndicatorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 15'000;
    static constexpr int kSeekLimitMs = 20'000;
    static constexpr int kReconnectLimitMs = 30'000;
    static constexpr int kSeekPollMs = 250;
    static constexpr int kRetryBlinkMs = 500;
    static constexpr int kErrorPeriodS = 15;
    static constexpr int kLoadingGuardS = 2;

    // The player's position in ms, none when it cannot be read.
    using PositionQuery = std::function<QCoro::Task<std::optional<qint64>>()>;

    BufferingIndicatorModel(const glaze::Clock& clock, const Logger& logger, QObject* parent = nullptr);
    ~BufferingIndicatorModel() override;

    // Set once the window's channel client exists; until then seeks start with no known position.
    void setPositionQuery(PositionQuery query) { _positionQuery = std::move(query); }

    [[nodiscard]] bool isVisible() const { return _isVisible; }
    [[nodiscard]] IndicatorState currentState() const { return _currentState; }
    [[nodiscard]] const QString& statusText() const { return _statusText; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] double lastPercentage() const { return _lastPercentage; }
    [[nodiscard]] bool isRetrying() const { return _isRetrying; }
    [[nodiscard]] bool forceVisible() const { return _forceVisible; }
    [[nodiscard]] int consecutiveTimeouts() const { return _consecutiveTimeouts; }
    [[nodiscard]] bool errorForceHide() const { return _errorForceHide; }
    [[nodiscard]] const std::optional<QString>& retryMessage() const { return _retryMessage; }
    [[nodiscard]] std::optional<qint64> seekStartPosition() const { return _seekStartPosition; }
    // The reason of the latest hide that took effect (for diagnostics and tests).
    [[nodiscard]] const QString& lastHideReason() const { return _lastHideReason; }

    void showLoading(const QString& message);
    void startBuffering();
    void updateProgress(double percent);
    // Shows "Seeking" at once; the start position follows when the player answers.
    void showSeeking();
    void onPlaybackProgress(qint64 positionMs);
    void setVideoStarted();
    void hide(const QString& reason);
    void forceHide(const QString& reason);
    void hideBuffering(const QString& reason);
    void showReconnecting(const QString& message);
    void showRetry(int retryCount, const std::optional<QString>& errorCode, const QString& message);
    void forceReset();

Q_SIGNALS:
    void changed();

private:
    // False (logged) when the error period is open; closes an expired period.
    bool passErrorGuard(const char* operation);
    // The error period's guard, then the retrying state's: only a retry or a hide replaces a retry. False (logged)
    // when either refuses.
    bool passErrorAndRetryGuards(const char* operation);
    [[nodiscard]] bool errorPeriodOpen() const;
    // Shown in `state` with `text`, from no progress, updated now.
    void showFromStart(IndicatorState state, const QString& text, bool retrying);
    // Hidden for `reason`: the timers stop and a seek's pending position answer no longer counts.
    void settleHidden(const QString& reason);
    [[nodiscard]] qint64 wholeSecondsSince(qint64 thenMs) const;
    void resetTimeoutTimer();
    void armTimeout(int ms, std::function<void()> onExpiry);
    void cancelTimeout();
    void stopSeekingPoll();
    void cancelRetryBlink();
    QCoro::Task<> fillSeekStart(quint64 seekGeneration);
    QCoro::Task<> checkSeekProgress();
    void notifyAfterFrame();
    void log(const QString& text) const;

    const glaze::Clock& _clock;
    const Logger& _logger;
    PositionQuery _positionQuery;
    glaze::Lifetime _lifetime;

    bool _isVisible = false;
    IndicatorState _currentState = IndicatorState::hidden;
    QString _statusText;
    double _progress = 0;
    double _lastPercentage = 0;
    bool _isRetrying = false;
    bool _forceVisible = false;
    int _consecutiveTimeouts = 0;
    bool _errorForceHide = false;
    std::optional<qint64> _errorForceHideTime;
    std::optional<qint64> _lastUpdateTime;
    std::optional<qint64> _seekStartPosition;
    std::optional<QString> _retryMessage;
    QString _lastHideReason;
    // Counts seeks and hides, so that a position answer that arrives after a hide or a newer seek is dropped.
    quint64 _seekGeneration = 0;

    std::unique_ptr<glaze::Timer> _timeoutTimer;
    std::function<void()> _onTimeout;
    std::unique_ptr<glaze::Timer> _seekingPollTimer;
    std::unique_ptr<glaze::Timer> _retryBlinkTimer;
};

}  // namespace korvid::playback
