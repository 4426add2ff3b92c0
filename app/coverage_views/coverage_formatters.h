#pragma once

#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

namespace korvid::coverage_views {

// The texts of the coverage views. Times are shown in local time; `now` is the window's clock.

// "45s", "1m", "4h", "1h 1m": whole units, the seconds only under a minute.
QString formatDuration(qint64 seconds);
// "in 2 hours", "1 minute ago": a count of 0 is shown as 1.
QString formatUnit(qint64 count, const QString& unit, bool future);
// "2025-03-07 09:05".
QString formatAbsoluteTimestamp(const QDateTime& time);
// "3 weeks ago (2025-03-07 09:05)", "in 2 hours (...)", "Just now (...)".
QString formatRelativeTime(const QDateTime& time, const QDateTime& now);
// A value of the tracker's report: reals with 1 decimal from 10 up, else 2; dates as relative times; none as "—".
QString formatReportValue(const Json& value, const QDateTime& now);
// The card's "Last checked" time: "Just now", "5m ago", "3h ago", "2d ago".
QString formatDateTime(const QDateTime& time, const QDateTime& now);

}  // namespace korvid::coverage_views
