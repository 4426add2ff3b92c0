#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace glaze {
class Clock;
}

namespace korvid::util {

// "[d:]hh:mm:ss" with days and hours left out when zero: 45 s "00:45", 3725 s "01:02:05", 1 d 5 s "1:00:00:05".
QString formatDuration(std::chrono::microseconds duration);

// A guide time (Unix seconds) in local time: "HH:mm AM/PM" today, "ddd HH:mm AM/PM" on another day; `clock`
// tells what today is.
QString timeTo(qint64 unixSeconds, const glaze::Clock& clock);

// Same year, month and day, each value in its own time zone.
bool isSameDate(const QDateTime& a, const QDateTime& b);

}  // namespace korvid::util
