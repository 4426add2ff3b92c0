#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::shell {

class StartupLoadingState;

// The waiting line under the loading screen's message: the base text and one to four dots, cycling every 2 s.
class AnimatedLoadingText : public QLabel {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 2000;

    AnimatedLoadingText(const QString& baseText, const glaze::Clock& clock, QWidget* parent = nullptr);
    ~AnimatedLoadingText() override;

    // The number of dots at position t (0 <= t < 1) of the cycle: 3 t to the nearest integer, plus one.
    [[nodiscard]] static int dotsAt(double t);

private:
    void tick();

    const glaze::Clock& _clock;
    QString _baseText;
    std::int64_t _startMs = 0;
    std::unique_ptr<glaze::Timer> _timer;
};

// The screen each window shows until the main app replaces it: TV icon, "Korvid", a spinner, the current
// start-up message and the waiting line, centred on a transparent background. It follows the loading state's
// changes for as long as it exists. GUI thread only.
class DynamicStartupLoadingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWaitingText = "Please wait while we initialize your streaming experience";

    DynamicStartupLoadingScreen(StartupLoadingState& state, const glaze::Clock& clock, QWidget* parent = nullptr);
    ~DynamicStartupLoadingScreen() override;

    [[nodiscard]] QString shownMessage() const;
    [[nodiscard]] QString shownWaitingLine() const;

private:
    QPointer<StartupLoadingState> _state;
    QLabel* _message = nullptr;
    AnimatedLoadingText* _waiting = nullptr;
};

}  // namespace korvid::shell
