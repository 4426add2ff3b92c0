/*
 * Times one stage of work: the constructor notes the logger's monotonic clock and logs the start,
 * and stop() logs and returns the elapsed milliseconds.
 */
#include "app/catalogue/performance_monitor.h"

#include "app/foundation/log/logger.h"

#include "glaze/clock.h"

namespace korvid {

PerformanceMonitor::PerformanceMonitor(const Logger& logger, QString stage)
    : _logger(logger), _stage(std::move(stage)), _startUs(logger.clock().monotonicUs())
{
    _logger.logI(QStringLiteral("STUB: PerformanceMonitor started for stage: ") + _stage);
}

std::int64_t PerformanceMonitor::stop()
{
    // Integer division drops the remainder, so 1'999 µs gives 1 ms.
    const std::int64_t ms = (_logger.clock().monotonicUs() - _startUs) / 1000;
    _logger.logI(QStringLiteral("STUB: PerformanceMonitor stopped for stage: %1. Duration: %2ms").arg(_stage).arg(ms));
    return ms;
}

}  // namespace korvid
