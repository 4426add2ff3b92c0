#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <memory>

class QScrollBar;

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::widgets {

// Moves a scroll bar to a value over a duration by the window's clock, so tests step it in virtual time. A new
// target replaces the running move from where the bar stands. GUI thread only.
class ScrollAnimation final : public QObject {
public:
    ScrollAnimation(QScrollBar* bar, const glaze::Clock& clock, int durationMs, QEasingCurve curve);
    ~ScrollAnimation() override;

    // Scrolls by `delta` from the bar's position (from the running move's target while one runs), clamped to the
    // bar's range. False, and nothing moves, when the target lies less than 1 px away or the bar has no range.
    bool scrollBy(int delta);
    [[nodiscard]] bool isRunning() const;

private:
    void step();

    QPointer<QScrollBar> _bar;
    const glaze::Clock& _clock;
    std::unique_ptr<glaze::Timer> _timer;
    int _durationMs;
    QEasingCurve _curve;
    int _from = 0;
    int _to = 0;
    qint64 _startUs = 0;
};

}  // namespace korvid::widgets
