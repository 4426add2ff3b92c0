#pragma once

#include <QString>

#include <cstdint>

namespace korvid {

class Logger;

// A stage stopwatch: logs its start, and its duration when stopped (the full catalogue load, "categories_full").
class PerformanceMonitor {
public:
    PerformanceMonitor(const Logger& logger, QString stage);
    // Logs "STUB: PerformanceMonitor stopped for stage: <stage>. Duration: <ms>ms"; returns the milliseconds.
    std::int64_t stop();

private:
    const Logger& _logger;
    QString _stage;
    std::int64_t _startUs = 0;
};

}  // namespace korvid
