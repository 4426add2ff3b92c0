#include "app/widgets/focus_debouncer.h"

#include "glaze/clock.h"

namespace korvid {

FocusDebouncer::FocusDebouncer(const glaze::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

FocusDebouncer::~FocusDebouncer() = default;

void FocusDebouncer::debounce(const QString& key, std::function<void()> action)
{
    std::unique_ptr<glaze::Timer> timer = _clock.createTimer(this);
    timer->setSingleShot(true);
    glaze::Timer* raw = timer.get();
    connect(raw, &glaze::Timer::timeout, this, [this, key, raw, action = std::move(action)] {
        // The key is free before the action runs, so the action may debounce it again; the timer is deleted once
        // its signal has returned.
        if (auto it = _timers.find(key); it != _timers.end() && it->second.get() == raw) {
            it->second.release();
            _timers.erase(it);
        }
        raw->deleteLater();
        action();
    });
    _timers[key] = std::move(timer);  // replacing the key's timer cancels it
    raw->start(kDelayMs);
}

void FocusDebouncer::cancel(const QString& key)
{
    _timers.erase(key);
}

}  // namespace korvid
