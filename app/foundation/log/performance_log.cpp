/*
 * Holds the newest log lines and counts those trimmed or cleared, so that a line's number never
 * changes.
 */
#include "app/foundation/log/performance_log.h"

namespace korvid {

void PerformanceLog::append(const QString& line)
{
    _lines.append(line);
    trim();
}

void PerformanceLog::trim()
{
    while (_lines.size() > kMaxLines) {
        _lines.removeFirst();
        ++_dropped;
    }
}

void PerformanceLog::clear()
{
    _dropped += _lines.size();
    _lines.clear();
}

}  // namespace korvid
