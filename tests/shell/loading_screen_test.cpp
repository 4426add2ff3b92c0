/*
 * Pins down the startup screen's waiting line and shown message, with a virtual clock so that
 * elapsed time is exact. The dots are checked twice: through a whole screen at chosen times, and
 * on the pure function from cycle fraction to dot count. The last test changes the state and reads
 * the message back from the screen, then destroys the screen while state and clock live on.
 */
#include "app/shell/startup_loading_screen.h"
#include "app/shell/startup_loading_state.h"
#include "glaze/clock.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using korvid::shell::AnimatedLoadingText;
using korvid::shell::DynamicStartupLoadingScreen;
using korvid::shell::StartupLoadingState;

namespace {

struct DotsCase {
    const char* name;
    int elapsedMs;
    int dots;
};

class WaitingLine : public testing::TestWithParam<DotsCase> {};

TEST_P(WaitingLine, ShowsOneToFourDotsOverTheTwoSecondCycle)
{
    // Clock and state are declared before the screen that uses them, so they outlive it. The clock
    // moves only after construction, so elapsedMs counts from there.
    glaze::VirtualClock clock;
    StartupLoadingState state;
    DynamicStartupLoadingScreen screen(state, clock);
    clock.advance(GetParam().elapsedMs);
    EXPECT_EQ(screen.shownWaitingLine(),
              QString::fromLatin1(DynamicStartupLoadingScreen::kWaitingText) + QString(GetParam().dots, u'.'));
}

// Ticks come every 40 ms, so each case sits on a tick inside its band.
INSTANTIATE_TEST_SUITE_P(Cycle, WaitingLine,
                         testing::Values(DotsCase{"Start", 0, 1}, DotsCase{"JustBeforeSixth", 320, 1},
                                         DotsCase{"AfterSixth", 360, 2}, DotsCase{"Middle", 1000, 3},
                                         DotsCase{"AfterFiveSixths", 1680, 4}, DotsCase{"EndOfCycle", 1960, 4},
                                         DotsCase{"Restarts", 2000, 1}),
                         korvid::test::CaseName());

// The edges agree with 1 + 3t rounded to the nearest whole: t = 1/6 gives 1.5 and so 2 dots. In a
// 2000 ms cycle that is 333 ms, between the 320 and 360 cases above.
TEST(WaitingLineDots, BandEdges)
{
    EXPECT_EQ(AnimatedLoadingText::dotsAt(0.0), 1);
    EXPECT_EQ(AnimatedLoadingText::dotsAt(1.0 / 6 - 1e-9), 1);
    EXPECT_EQ(AnimatedLoadingText::dotsAt(1.0 / 6), 2);
    EXPECT_EQ(AnimatedLoadingText::dotsAt(0.5), 3);
    EXPECT_EQ(AnimatedLoadingText::dotsAt(5.0 / 6), 4);
    EXPECT_EQ(AnimatedLoadingText::dotsAt(0.999), 4);
}

TEST(LoadingScreen, FollowsTheStateAndOutlivesNothing)
{
    glaze::VirtualClock clock;
    StartupLoadingState state;
    EXPECT_EQ(state.message(), QStringLiteral("Initializing Korvid..."));
    auto screen = std::make_unique<DynamicStartupLoadingScreen>(state, clock);
    EXPECT_EQ(screen->shownMessage(), QStringLiteral("Initializing Korvid..."));
    state.setMessage(QStringLiteral("Detecting window type..."));
    EXPECT_EQ(screen->shownMessage(), QStringLiteral("Detecting window type..."));
    screen.reset();
    // Messages after the screen is gone reach no one and break nothing.
    state.setMessage(QStringLiteral("Loading main application..."));
    state.complete();
    state.complete();
    EXPECT_TRUE(state.isComplete());
    // No timer may remain on the clock once the screen is destroyed.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

}  // namespace
