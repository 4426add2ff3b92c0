/*
 * Runs a callback at once and holds later calls back while a single-shot timer exists, one flag
 * standing for however many arrive meanwhile.
 */
#include "app/catalogue/throttled_notifier.h"

#include "glaze/clock.h"

namespace korvid {

ThrottledNotifier::ThrottledNotifier(const glaze::Clock& clock, int intervalMs, std::function<void()> callback,
                                     QObject* parent)
    : QObject(parent), _clock(clock), _intervalMs(intervalMs), _callback(std::move(callback))
{
}

ThrottledNotifier::~ThrottledNotifier() = default;

void ThrottledNotifier::notify()
{
    if (_timer) {
        _pending = true;
        return;
    }
    _callback();
    _timer = _clock.createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer.get(), &glaze::Timer::timeout, this, &ThrottledNotifier::expired);
    _timer->start(_intervalMs);
}

void ThrottledNotifier::expired()
{
    _timer.reset();
    if (!_pending)
        return;
    // Cleared before notify(), which also starts the next interval: with 100 ms, calls at 0, 20
    // and 50 run the callback at 0 and 100.
    _pending = false;
    notify();
}

void ThrottledNotifier::flush()
{
    if (!_pending)
        return;
    // With the timer gone, the next notify() calls back at once.
    _timer.reset();
    _pending = false;
    _callback();
}

}  // namespace korvid
