/*
 * Sorts out escaped errors: ignorable ones go first and leave the remembered text and time
 * untouched, then quick repeats, and the remainder is logged and reported.
 */
#include "app/catalogue/uncaught_error_hook.h"

#include "app/foundation/classified_error.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"

namespace korvid {

UncaughtErrorHook::UncaughtErrorHook(const Logger& logger, const glaze::Clock& clock, Reporter reporter)
    : _logger(logger), _clock(clock), _reporter(std::move(reporter))
{
}

bool UncaughtErrorHook::handle(const QString& error, const QString& stackTrace, const std::exception_ptr& exception)
{
    if (isIgnorableError(classifyError(error, exception)))
        return true;
    const std::int64_t now = _clock.nowMs();
    // Dropped repeats do not extend the window: one text at 0, 3000 and 6000 ms is logged at 0 and
    // 6000. Only the latest text is remembered, so alternating errors all pass.
    if (_seenAny && error == _lastText && now - _lastMs < kRepeatWindowMs)
        return true;
    _seenAny = true;
    _lastText = error;
    _lastMs = now;
    _logger.logI(QStringLiteral("❌ Uncaught async error: ") + error);
    _logger.logI(QStringLiteral("Stack trace: ") + stackTrace);
    if (_reporter)
        _reporter(QStringLiteral("Uncaught async error: ") + error + u'\n' + stackTrace);
    return true;
}

}  // namespace korvid
