#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::settings {

// Logs a tick every half second on the GUI thread and warns when a tick comes more than a period late: the GUI
// thread was busy and could not run it. An idle page keeps its ticks on time and so never warns. GUI thread only.
class UiWatchdog final : public QObject {
public:
    static constexpr int kPeriodMs = 500;

    // `state` describes what the owner is doing, for the warning.
    UiWatchdog(const glaze::Clock& clock, const Logger& logger, std::function<QString()> state,
               QObject* parent = nullptr);
    ~UiWatchdog() override;

    void start();
    [[nodiscard]] int ticks() const { return _ticks; }
    [[nodiscard]] int warnings() const { return _warnings; }
    // One tick seen at monotonic time nowUs (the timer calls it; tests may too).
    void tick(qint64 nowUs);

private:
    const glaze::Clock& _clock;
    const Logger& _logger;
    std::function<QString()> _state;
    std::unique_ptr<glaze::Timer> _timer;
    qint64 _lastTickUs = 0;
    int _ticks = 0;
    int _warnings = 0;
};

}  // namespace korvid::settings
