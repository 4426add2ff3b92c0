/*
 * Checks at a fixed interval whether the keyboard focus is lost and asks for it back. Everything
 * it knows about the screen comes through the functions in WatchedScreen, which must all be set.
 */
#include "app/shell/focus_failsafe_manager.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

namespace korvid::shell {

FocusFailsafeManager::FocusFailsafeManager(const glaze::Clock& clock, WatchedScreen screen, QObject* parent)
    : QObject(parent), _screen(std::move(screen)), _timer(clock.createTimer(this))
{
    connect(_timer.get(), &glaze::Timer::timeout, this, &FocusFailsafeManager::check);
}

// Defined here because the header only declares glaze::Timer, and the unique_ptr needs the full
// type to delete it.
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
        // Asked first on every check, even in the background; the focus is looked at only when the
        // app is resumed and nothing blocks.
        const bool blocked = _screen.isUiBlocked();
        if (!_screen.isResumed() || blocked || _screen.hasPrimaryFocus())
            return;
        _screen.report(
            QStringLiteral("Focus failsafe triggered: No primary focus detected. Attempting scaffold focus."));
        // Has its own handler, so that a failed request is reported apart from a failed check.
        try {
            _screen.requestFocus();
        } catch (...) {
            _screen.report(QStringLiteral("Focus failsafe ERROR requesting focus: ") +
                           glaze::describeException(std::current_exception()));
        }
    } catch (...) {
        _screen.report(QStringLiteral("Focus failsafe check error: ") +
                       glaze::describeException(std::current_exception()));
    }
}

}  // namespace korvid::shell
