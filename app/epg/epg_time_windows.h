#pragma once

#include "app/foundation/records/epg_records.h"

namespace korvid {

// The guide's time bounds around one "now", all in whole Unix seconds:
//  - quick skip: programmes that ended over 30 days ago or start over 60 days ahead are not read at all;
//  - shown: now - pastHours .. now + futureHours, the programmes that go to the window's catalogue;
//  - cached: now - max(archive days + 1, 7) days .. now + 30 days, the programmes of the processed guide.
struct EpgTimeWindows {
    qint64 now = 0;
    qint64 quickSkipPast = 0;
    qint64 quickSkipFuture = 0;
    qint64 shownStart = 0;
    qint64 shownEnd = 0;
    qint64 cachedStart = 0;
    qint64 cachedEnd = 0;

    static EpgTimeWindows at(qint64 nowMs, int maxArchiveDays, int pastHours, int futureHours);

    // A programme is in a window unless it ends before the window starts or starts after it ends.
    bool inShown(const EpgProg& programme) const { return overlaps(programme, shownStart, shownEnd); }
    bool inCached(const EpgProg& programme) const { return overlaps(programme, cachedStart, cachedEnd); }
    // Times of 0 are unknown and never cause a skip.
    bool isQuickSkipped(qint64 start, qint64 end) const
    {
        return (end > 0 && end < quickSkipPast) || (start > 0 && start > quickSkipFuture);
    }

    bool operator==(const EpgTimeWindows&) const = default;

private:
    static bool overlaps(const EpgProg& programme, qint64 from, qint64 to)
    {
        return programme.end >= from && programme.start <= to;
    }
};

}  // namespace korvid
