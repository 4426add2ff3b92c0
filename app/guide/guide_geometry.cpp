/*
 * Turns the window's size and the present time into column counts, pane sizes, time labels and a
 * channel row's cells, keeping no state. Callers divide programmeAreaWidth by
 * getMaxNumberShowTimes to get the column width for layoutProgrammeCells. They pass it the half
 * hour from getFirstGuideDateTime in epoch seconds, which keeps the cells under the header's
 * times.
 */
#include "app/guide/guide_geometry.h"

#include <algorithm>

namespace korvid::guide::guide_geometry {

int getMaxNumberShowTimes(QSize window)
{
    // The limits are strict: a window 1040 wide leaves exactly 800 and gets 4 columns, 1041 gets
    // 5.
    const int room = window.width() - kChannelCellWidth;
    if (room > 800)
        return 5;
    if (room > 650)
        return 4;
    return 3;
}

int programmeAreaWidth(QSize window)
{
    return window.width() - kChannelCellWidth - kToolbarWidth - kRightMargin;
}

double getRoughVideoWidth(QSize window)
{
    return 0.3 * window.width() + 10;
}

double getBottomPaneSize(QSize window)
{
    return window.height() - 0.3 * window.height() - 60 - kHeaderHeight;
}

QDateTime getFirstGuideDateTime(const QDateTime& moment)
{
    const QTime time = moment.time();
    return QDateTime(moment.date(), QTime(time.hour(), time.minute() < 30 ? 0 : 30), moment.timeZone());
}

QString headerTimeText(const QDateTime& moment)
{
    // Hours 0 and 12 both come to 0 here and are shown as 12.
    const int hour = moment.time().hour() % 12;
    return QStringLiteral("%1:%2")
        .arg(hour == 0 ? 12 : hour, 2, 10, QLatin1Char('0'))
        .arg(moment.time().minute(), 2, 10, QLatin1Char('0'));
}

std::vector<ProgrammeCell> layoutProgrammeCells(const std::vector<EpgProg>& programmes, qint64 slotStart,
                                                double columnWidth)
{
    const double perSecond = columnWidth / static_cast<double>(kSlotSeconds);
    std::vector<ProgrammeCell> cells;
    // filledTo is the time up to which the row is covered. With slotStart 0 and 180 px columns
    // (0.1 px per second), programmes -600..900, 1200..3000 and 2400..3600 give a cell at 0 of
    // width 90, a gap at 90 of width 30, then cells at 120 of width 180 and at 300 of width 60.
    qint64 filledTo = slotStart;
    for (int i = 0; i < static_cast<int>(programmes.size()); ++i) {
        const EpgProg& programme = programmes[static_cast<size_t>(i)];
        if (programme.start > filledTo) {
            cells.push_back({static_cast<double>(filledTo - slotStart) * perSecond,
                             static_cast<double>(programme.start - filledTo) * perSecond, -1});
            filledTo = programme.start;
        }
        const qint64 from = std::max(programme.start, filledTo);
        if (programme.end <= from)
            continue;
        cells.push_back({static_cast<double>(from - slotStart) * perSecond,
                         static_cast<double>(programme.end - from) * perSecond, i});
        filledTo = programme.end;
    }
    // Nothing is added after the last programme or cut at the right edge; no programmes give no
    // cells.
    return cells;
}

}  // namespace korvid::guide::guide_geometry
