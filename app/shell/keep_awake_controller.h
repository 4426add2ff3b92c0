#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

namespace glaze {
class Clock;
class KeepAwake;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::playback {
class NativeAppCommunication;
}

namespace korvid::shell {

using playback::NativeAppCommunication;

// Keeps the screen awake while this window's player plays: one listener per window on the playing notifier. It
// asks for the process's keep-awake 1 s after playing starts (retrying once 3 s after a failure) and releases
// it on pause, stop, the end of the media and when the window closes. The process holds one inhibition for all
// windows. GUI thread only.
class KeepAwakeController : public QObject {
    Q_OBJECT
public:
    static constexpr int kEnableDelayMs = 1000;
    static constexpr int kRetryDelayMs = 3000;

    KeepAwakeController(NativeAppCommunication& player, glaze::KeepAwake& keepAwake, const glaze::Clock& clock,
                        const Logger& logger, QObject* parent = nullptr);
    ~KeepAwakeController() override;

    [[nodiscard]] bool wakelockEnabled() const { return _enabled; }
    // Gives this window's share of the keep-awake back (the exit sequence); playing again asks anew.
    void release();

private:
    void onPlayingChanged(bool playing);
    void enable(bool retry);

    QPointer<NativeAppCommunication> _player;
    glaze::KeepAwake& _keepAwake;
    const Logger& _logger;
    std::unique_ptr<glaze::Timer> _enableTimer;
    bool _retrying = false;
    bool _enabled = false;
};

}  // namespace korvid::shell
