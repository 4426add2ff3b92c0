/*
 * Animates a scroll bar from the clock rather than by counting ticks: scrollBy stores start,
 * target and start time, and each timer tick lets frame recompute the position from the time
 * elapsed, so a late tick skips ahead instead of lengthening the move.
 */
#include "app/epg_coverage/eased_scroll.h"

#include "glaze/clock.h"

#include <QEasingCurve>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korvid::epg_coverage {

namespace {

constexpr int kFrameMs = 16;

}  // namespace

EasedScroll::EasedScroll(QScrollBar* bar, const glaze::Clock& clock, QObject* parent)
    : QObject(parent), _bar(bar), _clock(clock), _timer(clock.createTimer(this))
{
    connect(_timer.get(), &glaze::Timer::timeout, this, &EasedScroll::frame);
}

EasedScroll::~EasedScroll() = default;

void EasedScroll::scrollBy(int pixels)
{
    if (!_bar)
        return;
    _from = _bar->value();
    _to = std::clamp(_from + pixels, _bar->minimum(), _bar->maximum());
    _startMs = _clock.monotonicMs();
    if (_from == _to) {
        _timer->stop();
        return;
    }
    _timer->start(kFrameMs);
}

bool EasedScroll::isRunning() const
{
    return _timer->isActive();
}

void EasedScroll::frame()
{
    if (!_bar) {
        _timer->stop();
        return;
    }
    const double t = std::min(1.0, static_cast<double>(_clock.monotonicMs() - _startMs) / kDurationMs);
    // Halfway in time the curve is at 0.875, so a move from 0 to 100 stands at 87.5 and rounds to
    // 88.
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    _bar->setValue(static_cast<int>(std::lround(_from + (_to - _from) * eased)));
    if (t >= 1.0)
        _timer->stop();
}

}  // namespace korvid::epg_coverage
