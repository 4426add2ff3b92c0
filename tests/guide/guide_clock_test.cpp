// The guide's clock keeps to the minute by the window's clock and asks for a rebuild at full and half hours only.
#include "app/guide/guide_clock.h"
#include "tests/guide/guide_fixture.h"

namespace {

using korvid::guide::GuideClock;
using korvid::guide::test::GuideFixture;

class GuideClockTicks : public GuideFixture {};

TEST_F(GuideClockTicks, TicksOnTheMinuteAndRebuildsAtTheHalfHours)
{
    clock.setWallMs(at(10, 0, 40));
    int rebuilds = 0;
    QStringList rebuiltAt;
    GuideClock guideClock(clock, [&] {
        ++rebuilds;
        rebuiltAt << QDateTime::fromMSecsSinceEpoch(clock.nowMs(), QTimeZone::utc()).toString(u"hh:mm");
    });
    clock.advance(19'999);
    EXPECT_EQ(guideClock.shownTime().toMSecsSinceEpoch(), at(10, 0, 40));
    clock.advance(1);
    EXPECT_EQ(guideClock.shownTime().toMSecsSinceEpoch(), at(10, 1));
    clock.advance(60'000);
    EXPECT_EQ(guideClock.shownTime().toMSecsSinceEpoch(), at(10, 2));
    clock.advance(58 * 60'000);
    EXPECT_EQ(guideClock.shownTime().toMSecsSinceEpoch(), at(11, 0));
    EXPECT_EQ(rebuiltAt, (QStringList{QStringLiteral("10:30"), QStringLiteral("11:00")}));
}

}  // namespace
