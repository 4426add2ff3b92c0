// The guide's layout arithmetic: half-hour columns by window width, header times, and where each programme's cell
// lies under the header (gaps, overlaps, programmes that began or ended before the column).
#include "app/guide/guide_geometry.h"
#include "app/guide/guide_rows.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <string>

namespace {

namespace geometry = korvid::guide::guide_geometry;
using geometry::ProgrammeCell;
using korvid::EpgProg;

struct ColumnCase {
    std::string name;
    int width;
    int columns;
};

class GuideColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(GuideColumns, FollowTheWindowWidth)
{
    // The height is the same in each case, so the width alone decides the result.
    EXPECT_EQ(geometry::getMaxNumberShowTimes(QSize(GetParam().width, 720)), GetParam().columns);
}

// Each pair sits on either side of a threshold, 890/891 and 1040/1041. The two are 150 apart, so
// one more column fits for every 150 pixels of width between them.
INSTANTIATE_TEST_SUITE_P(Widths, GuideColumns,
                         testing::Values(ColumnCase{"W1040GivesFour", 1040, 4}, ColumnCase{"W1041GivesFive", 1041, 5},
                                         ColumnCase{"W890GivesThree", 890, 3}, ColumnCase{"W891GivesFour", 891, 4}),
                         korvid::test::CaseName());

QDateTime guideDayAt(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), QTimeZone::utc());
}

// Seconds, because that is the unit of EpgProg::start and end.
qint64 secs(int hour, int minute)
{
    return guideDayAt(hour, minute).toSecsSinceEpoch();
}

TEST(GuideHeaderTimes, StartAtTheRunningHalfHourOnATwelveHourClock)
{
    // One second before the half hour still belongs to the slot begun at 14:00, while 14:30 sharp
    // opens its own.
    const QDateTime first = geometry::getFirstGuideDateTime(guideDayAt(14, 29, 59));
    EXPECT_EQ(geometry::headerTimeText(first), QStringLiteral("02:00"));
    EXPECT_EQ(geometry::headerTimeText(first.addSecs(geometry::kSlotSeconds)), QStringLiteral("02:30"));
    EXPECT_EQ(geometry::headerTimeText(geometry::getFirstGuideDateTime(guideDayAt(14, 30))), QStringLiteral("02:30"));
    // Ten past midnight falls in the 00:00 slot, which a twelve-hour clock writes as 12:00 and not
    // 00:00.
    EXPECT_EQ(geometry::headerTimeText(geometry::getFirstGuideDateTime(guideDayAt(0, 10))), QStringLiteral("12:00"));
}

// Title and description stay empty, since the layout is judged by times alone.
EpgProg programme(qint64 start, qint64 end)
{
    EpgProg p;
    p.start = start;
    p.end = end;
    return p;
}

// A cell reads as left edge, width and index into programmes, where -1 marks an empty cell that
// fills a gap.
struct CellCase {
    std::string name;
    std::vector<EpgProg> programmes;
    std::vector<ProgrammeCell> cells;
};

class ProgrammeCells : public testing::TestWithParam<CellCase> {};

// At W 790: three columns of 150 over a 450 wide area; seen at 14:10, the first column is 14:00.
TEST_P(ProgrammeCells, LieUnderTheirTimes)
{
    // A slot of 1800 seconds is 150 wide, so 12 seconds make one pixel and 14:45 lies at 2700 / 12
    // = 225.
    EXPECT_EQ(geometry::layoutProgrammeCells(GetParam().programmes, secs(14, 0), 150.0), GetParam().cells);
}

// In the overlap row the second programme would start at 150, but the first runs to 225, so it is
// cut to the 75 left before 15:00. A programme wholly inside the one before gets no cell, yet the
// next keeps its index 2. Time after the last programme gets no filler: the first row ends at 300.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgrammeCells,
    testing::Values(CellCase{"BegunEarlierStartsAtTheLeftEdge", {programme(secs(13, 0), secs(15, 0))}, {{0, 300, 0}}},
                    CellCase{"AGapKeepsLaterCellsUnderTheirTimes",
                             {programme(secs(14, 0), secs(14, 30)), programme(secs(15, 0), secs(15, 30))},
                             {{0, 150, 0}, {150, 150, -1}, {300, 150, 1}}},
                    CellCase{"ALateFirstProgrammeLeavesAnEmptyCell",
                             {programme(secs(14, 30), secs(15, 0))},
                             {{0, 150, -1}, {150, 150, 0}}},
                    CellCase{"AnOverlapIsClipped",
                             {programme(secs(14, 0), secs(14, 45)), programme(secs(14, 30), secs(15, 0))},
                             {{0, 225, 0}, {225, 75, 1}}},
                    CellCase{"AProgrammeInsideTheOneBeforeIsLeftOut",
                             {programme(secs(14, 0), secs(15, 0)), programme(secs(14, 15), secs(14, 45)),
                              programme(secs(15, 0), secs(15, 30))},
                             {{0, 300, 0}, {300, 150, 2}}},
                    CellCase{"NoProgrammesNoCells", {}, {}}),
    korvid::test::CaseName());

// The limit lies between 30 and 31 characters: a longer name is repeated in full across the empty
// row, while one of 30 gives way to the standard text.
TEST(GuideEmptyRow, ShowsOnlyNamesTheChannelCellCuts)
{
    korvid::XChannel channel;
    channel.name = QString(31, QLatin1Char('n'));
    EXPECT_EQ(korvid::guide::GuideRows::emptyRowText(channel), channel.name);
    channel.name = QString(30, QLatin1Char('n'));
    EXPECT_EQ(korvid::guide::GuideRows::emptyRowText(channel), QStringLiteral("Information Unavailable"));
}

}  // namespace
