/*
 * Drops an error text that repeats the last accepted one too soon and lets any other through.
 */
#include "app/shell/error_filter.h"

#include "glaze/clock.h"

namespace korvid::shell {

bool ErrorFilter::shouldReportError(const QString& text)
{
    const std::int64_t now = _clock.nowMs();
    // A dropped repeat leaves the stored time alone: one text at 0, 3000 and 5000 ms passes, is
    // dropped, then passes.
    if (_lastReportedError == text && now - _lastReportedErrorTime < kRepeatWindowMs)
        return false;
    _lastReportedError = text;
    _lastReportedErrorTime = now;
    return true;
}

}  // namespace korvid::shell
