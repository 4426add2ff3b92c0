#include "app/shell/focus_failsafe_manager.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

namespace korvid::shell {

FocusFailsafeManager::FocusFailsafeManager(const glaze::Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)), _timer(clock.createTimer(this))
{
    connect(_timer.get(), &glaze::Timer::timeout, this, &FocusFailsafeManager::check);
}

FocusFailsafeManager::~FocusFailsafeManager() = default;

void FocusFailsafeManager::start()
{
    stop();
    _timer->start(kCheckIntervalMs);
}

void FocusFailsafeManager::stop()
{
    _timer->stop();
}

bool FocusFailsafeManager::isRunning() const
{
    return _timer->isActive();
}

void FocusFailsafeManager::check()
{
    try {
        const bool blocked = _hooks.isUiBlocked();
        if (!_hooks.isResumed() || blocked || _hooks.hasPrimaryFocus())
            return;
        _hooks.report(
            QStringLiteral("Focus failsafe triggered: No primary focus detected. Attempting scaffold focus."));
        try {
            _hooks.requestFocus();
        } catch (...) {
            _hooks.report(QStringLiteral("Focus failsafe ERROR requesting focus: ") +
                          glaze::describeException(std::current_exception()));
        }
    } catch (...) {
        _hooks.report(QStringLiteral("Focus failsafe check error: ") +
                      glaze::describeException(std::current_exception()));
    }
}

}  // namespace korvid::shell
