/*
 * Derives the guide's time bounds from a single clock reading, so that all of them agree on what
 * now is.
 */
#include "app/epg/epg_time_windows.h"

#include <algorithm>

namespace korvid {

EpgTimeWindows EpgTimeWindows::at(qint64 nowMs, int maxArchiveDays, int pastHours, int futureHours)
{
    constexpr qint64 kDay = 86400;
    constexpr qint64 kHour = 3600;
    EpgTimeWindows windows;
    // Rounds down on both sides of zero, where plain division would round towards it: -1 ms gives
    // second -1, not 0.
    windows.now = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
    windows.quickSkipPast = windows.now - 30 * kDay;
    windows.quickSkipFuture = windows.now + 60 * kDay;
    windows.shownStart = windows.now - pastHours * kHour;
    windows.shownEnd = windows.now + futureHours * kHour;
    // The extra day comes before the floor of 7: 3 archive days give 7 days back, 10 give 11.
    windows.cachedStart = windows.now - std::max<qint64>(maxArchiveDays + 1, 7) * kDay;
    windows.cachedEnd = windows.now + 30 * kDay;
    return windows;
}

}  // namespace korvid
