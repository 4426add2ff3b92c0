#pragma once

#include <QString>

namespace korvid::search {

// When an upcoming programme airs, from `now` (both Unix seconds, read in local time): "In 45 min", "In 10 hr",
// "Tomorrow at 11:30 AM", "Thu at 9:05 AM" within a week, else "Jan 5 at 9:00 PM". A programme that has started
// already is "On now".
QString formatFutureAirTime(qint64 start, qint64 now);

}  // namespace korvid::search
