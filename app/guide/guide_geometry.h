#pragma once

#include "app/foundation/records/epg_records.h"

#include <QDateTime>
#include <QTimeZone>
#include <QSize>
#include <QString>

#include <vector>

namespace korvid::guide {

// The guide's layout arithmetic for a window of logical size W x H. Pure functions.
namespace guide_geometry {

inline constexpr int kChannelCellWidth = 240;
inline constexpr int kToolbarWidth = 70;
inline constexpr int kRightMargin = 30;
inline constexpr int kRowHeight = 37;
inline constexpr int kHeaderHeight = 25;
inline constexpr qint64 kSlotSeconds = 1800;

// Half-hour columns: 5 when W - 240 > 800, 4 when W - 240 > 650, else 3.
int getMaxNumberShowTimes(QSize window);
// The width of the programme area, W - 340.
int programmeAreaWidth(QSize window);
// The video area's width, 0.3 W + 10.
double getRoughVideoWidth(QSize window);
// The height of the lower pane, H - 0.3 H - 85.
double getBottomPaneSize(QSize window);
// The half hour a moment is in: same date and hour, minute 0 or 30, seconds 0.
QDateTime getFirstGuideDateTime(const QDateTime& moment);
// A header time: two-digit hour of the 12-hour clock and minutes, no day period ("02:30", "12:00").
QString headerTimeText(const QDateTime& moment);

// One cell of a channel's row, x from the start of the programme area.
struct ProgrammeCell {
    double x = 0;
    double width = 0;
    int programme = -1;  // index into the row's programmes; -1 for the empty cell of a gap

    bool operator==(const ProgrammeCell&) const = default;
};

// Places each programme under its times: the area starts at slotStart, one column (columnWidth) per half hour. A
// programme that began earlier starts at the left edge; a gap gets an empty cell, so later cells stay under their
// times; a programme that overlaps the one before it starts where that one ends (and is left out when nothing of
// it remains). Programmes come by start.
std::vector<ProgrammeCell> layoutProgrammeCells(const std::vector<EpgProg>& programmes, qint64 slotStart,
                                                double columnWidth);

}  // namespace guide_geometry

}  // namespace korvid::guide
