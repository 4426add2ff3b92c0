/*
 * Eases a scroll bar to a target on timer ticks. scrollBy records start, target and time; step
 * derives the position from the time elapsed, not from the number of ticks, so a late tick skips
 * ahead and the duration holds.
 */
#include "app/widgets/scroll_animation.h"

#include "glaze/clock.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korvid::widgets {

namespace {

constexpr int kFrameMs = 16;

}  // namespace

ScrollAnimation::ScrollAnimation(QScrollBar* bar, const glaze::Clock& clock, int durationMs, QEasingCurve curve)
    : QObject(bar),
      _bar(bar),
      _clock(clock),
      _timer(clock.createTimer(this)),
      _durationMs(durationMs),
      _curve(std::move(curve))
{
    connect(_timer.get(), &glaze::Timer::timeout, this, [this] { step(); });
}

ScrollAnimation::~ScrollAnimation() = default;

bool ScrollAnimation::isRunning() const
{
    return _timer->isActive();
}

bool ScrollAnimation::scrollBy(int delta)
{
    if (!_bar || _bar->maximum() <= _bar->minimum())
        return false;
    // Quick repeats add up: at 40 on the way to 100, another 100 aims at 200, while the move
    // itself restarts from 40.
    const int origin = isRunning() ? _to : _bar->value();
    const int target = std::clamp(origin + delta, _bar->minimum(), _bar->maximum());
    if (target == origin)
        return false;
    _from = _bar->value();
    _to = target;
    _startUs = _clock.monotonicUs();
    _timer->start(kFrameMs);
    return true;
}

void ScrollAnimation::step()
{
    if (!_bar) {
        _timer->stop();
        return;
    }
    // Microseconds over a duration in milliseconds, hence the 1000: 50000 µs of 200 ms is 0.25.
    // The cap at 1 stops a late tick from overshooting the curve's end.
    const double progress =
        std::min(1.0, static_cast<double>(_clock.monotonicUs() - _startUs) / (1000.0 * _durationMs));
    _bar->setValue(_from + static_cast<int>(std::lround((_to - _from) * _curve.valueForProgress(progress))));
    if (progress >= 1.0)
        _timer->stop();
}

}  // namespace korvid::widgets
