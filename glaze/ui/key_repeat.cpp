#include "glaze/ui/key_repeat.h"

#include "glaze/clock.h"

#include <QKeyEvent>

namespace glaze {

KeyRepeat::KeyRepeat(const Clock& clock, QObject* parent) : KeyRepeat(clock, Timing{}, parent) {}

KeyRepeat::KeyRepeat(const Clock& clock, Timing timing, QObject* parent)
    : QObject(parent), _timing(timing), _timer(clock.createTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer.get(), &Timer::timeout, this, &KeyRepeat::onTimeout);
}

KeyRepeat::~KeyRepeat() = default;

bool KeyRepeat::press(const QKeyEvent& event, std::function<void()> step)
{
    if (event.isAutoRepeat())
        // The desktop's repeat rate differs per system; ours runs on the window clock.
        return event.key() == _key;
    stop();
    _key = event.key();
    _step = std::move(step);
    _inInterval = false;
    _timer->setSingleShot(true);
    _timer->start(_timing.initialDelayMs);
    // The step may stop the repeat (a screen closing): hold a copy so it outlives that.
    const std::function<void()> first = _step;
    first();
    return true;
}

bool KeyRepeat::release(const QKeyEvent& event)
{
    if (event.isAutoRepeat() || event.key() != _key || _key == 0)
        return false;
    stop();
    return true;
}

void KeyRepeat::stop()
{
    _timer->stop();
    _key = 0;
    _step = nullptr;
    _inInterval = false;
}

void KeyRepeat::onTimeout()
{
    if (_key == 0 || !_step)
        return;
    if (!_inInterval) {
        _inInterval = true;
        _timer->setSingleShot(false);
        _timer->start(_timing.intervalMs);
    }
    const std::function<void()> step = _step;
    step();
}

}  // namespace glaze
