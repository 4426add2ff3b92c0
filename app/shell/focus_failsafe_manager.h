#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::shell {

// Watches the window's keyboard focus every 3 s: when the app is in the foreground, nothing is in the way (no
// first-run screen, drawer, sheet or exit dialog) and no widget holds focus, it reports that and gives focus back
// to the main screen. Starting it again restarts the one timer. GUI thread only.
class FocusFailsafeManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 3000;

    // The main screen as the failsafe sees it: whether focus may be given back and how, and where findings go.
    struct WatchedScreen {
        std::function<bool()> isUiBlocked;
        std::function<void()> requestFocus;
        std::function<bool()> isResumed;
        std::function<bool()> hasPrimaryFocus;
        std::function<void(const QString&)> report;
    };

    FocusFailsafeManager(const glaze::Clock& clock, WatchedScreen screen, QObject* parent = nullptr);
    ~FocusFailsafeManager() override;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const;

    // One check, as the timer runs it.
    void check();

private:
    WatchedScreen _screen;
    std::unique_ptr<glaze::Timer> _timer;
};

}  // namespace korvid::shell
