/*
 * Measures how late a repeating timer fires and, past a limit, logs a warning with the owner's
 * state; start() sets the reference time that tick() then moves on.
 */
#include "app/settings/ui_watchdog.h"

#include "app/foundation/log/logger.h"
#include "glaze/clock.h"

namespace korvid::settings {

namespace {

const QString kWatchdogTag = QStringLiteral("\U0001F415 WATCHDOG: ");
const QString kWarningTag = QStringLiteral("\u26A0\uFE0F WATCHDOG: ");

}  // namespace

UiWatchdog::UiWatchdog(const glaze::Clock& clock, const Logger& logger, std::function<QString()> state, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger), _state(std::move(state)), _timer(clock.createTimer(this))
{
    connect(_timer.get(), &glaze::Timer::timeout, this, [this] { tick(_clock.monotonicUs()); });
}

UiWatchdog::~UiWatchdog() = default;

void UiWatchdog::start()
{
    _logger.logI(kWatchdogTag + QStringLiteral("Starting UI thread watchdog"));
    // Without this the first tick would be measured from zero.
    _lastTickUs = _clock.monotonicUs();
    _timer->start(kPeriodMs);
}

void UiWatchdog::tick(qint64 nowUs)
{
    ++_ticks;
    _logger.logI(kWatchdogTag + QStringLiteral("Tick #%1 - UI thread is responsive").arg(_ticks));
    // A tick 1000 ms after the last one is 500 ms late and passes; at 1001 ms it warns.
    const qint64 lateMs = (nowUs - _lastTickUs) / 1000 - kPeriodMs;
    // Moved on before the return below, so one freeze is not counted again at the next tick.
    _lastTickUs = nowUs;
    if (lateMs <= kPeriodMs)
        return;
    ++_warnings;
    _logger.logW(kWarningTag +
                 QStringLiteral("UI thread may be frozen! Tick #%1 came %2 ms late").arg(_ticks).arg(lateMs));
    _logger.logW(kWarningTag + QStringLiteral("Current state - ") + _state());
}

}  // namespace korvid::settings
