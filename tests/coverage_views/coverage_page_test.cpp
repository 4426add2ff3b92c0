// The coverage debug page driven by keys, offscreen, in virtual time: scrolling, the buttons and their toasts.
#include "app/coverage_views/coverage_button.h"
#include "app/coverage_views/epg_coverage_debug_page.h"
#include "app/coverage_views/epg_coverage_indicator.h"
#include "tests/coverage_views/coverage_window.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

namespace korvid::coverage_views {
namespace {

// Enough sources for a body taller than a small window.
class CoveragePage : public testing::Test {
protected:
    // The home page took its size from the view when the window was built, so both have to be made
    // smaller here.
    CoveragePage()
    {
        window.view.resize(900, 500);
        window.home->resize(900, 500);
        window.setSources({{QStringLiteral("A"), 10, 8}, {QStringLiteral("B"), 10, 2}, {QStringLiteral("C"), 4, 4}});
    }

    [[nodiscard]] int scrolled() const { return page->body()->verticalScrollBar()->value(); }
    [[nodiscard]] int end() const { return page->body()->verticalScrollBar()->maximum(); }
    // Runs the clock 50 ms past the scroll animation and settles, so a position read afterwards is
    // where the body came to rest and not a point on its way.
    void press(Qt::Key key)
    {
        window.press(key);
        window.advance(EpgCoverageDebugPage::kScrollMs + 50);
        window.settle();
    }

    test::CoverageWindow window;
    // Set by each test from openPage(). The helpers above read through it, so they may be called
    // only while the page is open.
    EpgCoverageDebugPage* page = nullptr;
};

TEST_F(CoveragePage, OpeningFocusesThePageAndChecksTheCoverage)
{
    page = window.openPage();
    EXPECT_EQ(window.focused(), page);
    EXPECT_EQ(page->focusedButton(), -1);
    // Of 10 + 10 + 4 = 24 channels, 8 + 2 + 4 = 14 have a programme on air.
    EXPECT_EQ(page->indicator()->channelsText(), QStringLiteral("Channels: 14/24"));
}

// Each row: a key, how often it is pressed, then the button with the keys (-1: none) and where the body stands.
TEST_F(CoveragePage, KeysScrollTheBodyThenWalkTheButtonsAndBackLeavesThemBeforeClosing)
{
    page = window.openPage();
    // With more than two steps of range, one step from the top and one step before the end are
    // different places, so the script can tell them apart.
    ASSERT_GT(end(), 2 * EpgCoverageDebugPage::kScrollStep) << "the body must be taller than the window";
    // Rounds up, because the last press may cover less than a full step: a range of 250 with steps
    // of 100 would take three presses.
    const int stepsToEnd = (end() + EpgCoverageDebugPage::kScrollStep - 1) / EpgCoverageDebugPage::kScrollStep;
    enum class At { Top, OneStep, End, OneStepBeforeEnd };
    struct Step {
        const char* name;
        Qt::Key key;
        int times;
        int button;
        At at;
    };
    // The rows form one continuous run, each starting where the one before it ended, so they
    // cannot be reordered or run alone. The first Up on a button only gives the keys back to the
    // page and leaves the body at its end; the second Up scrolls.
    const std::vector<Step> script{
        {"DownScrollsOneStep", Qt::Key_Down, 1, -1, At::OneStep},
        {"UpScrollsBack", Qt::Key_Up, 1, -1, At::Top},
        {"DownReachesTheEnd", Qt::Key_Down, stepsToEnd, -1, At::End},
        {"DownAtTheEndFocusesForceUpdate", Qt::Key_Down, 1, 0, At::End},
        {"DownOnAButtonIsIgnored", Qt::Key_Down, 1, 0, At::End},
        {"RightTwiceReachesRefreshCoverage", Qt::Key_Right, 2, 2, At::End},
        {"RightAgainKeepsIt", Qt::Key_Right, 1, 2, At::End},
        {"LeftGoesBackOne", Qt::Key_Left, 1, 1, At::End},
        {"UpReturnsToScrolling", Qt::Key_Up, 1, -1, At::End},
        {"UpScrollsAgain", Qt::Key_Up, 1, -1, At::OneStepBeforeEnd},
        {"DownBackToTheEnd", Qt::Key_Down, 1, -1, At::End},
        {"DownFocusesTheButtonsAgain", Qt::Key_Down, 1, 0, At::End},
        {"BackLeavesTheButtons", Qt::Key_Escape, 1, -1, At::End},
    };
    for (const Step& step : script) {
        SCOPED_TRACE(step.name);
        for (int i = 0; i < step.times; ++i)
            press(step.key);
        EXPECT_EQ(page->focusedButton(), step.button);
        EXPECT_EQ(window.focused(), step.button < 0 ? static_cast<QWidget*>(page) : page->button(step.button));
        // At most one button may look chosen, and it must be the one that has the keys.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page->button(i)->isChosen(), i == step.button);
        const int expected = step.at == At::Top       ? 0
                             : step.at == At::OneStep ? EpgCoverageDebugPage::kScrollStep
                             : step.at == At::End     ? end()
                                                      : end() - EpgCoverageDebugPage::kScrollStep;
        EXPECT_EQ(scrolled(), expected);
    }
    // Backspace acts as Back, like Escape above. It closes the page, so nothing after this line
    // reads through the page pointer.
    press(Qt::Key_Backspace);
    EXPECT_EQ(window.depth(), 1) << "Back with no button chosen closes the page";
}

TEST_F(CoveragePage, AHeldArrowScrollsStepByStepByTheWindowsClock)
{
    page = window.openPage();
    window.hold(Qt::Key_Down, 350 + 70);  // the press, then the first repeat
    window.advance(EpgCoverageDebugPage::kScrollMs + 50);
    // The body cannot pass its end, so the expected two steps are capped there.
    EXPECT_EQ(scrolled(), std::min(end(), 2 * EpgCoverageDebugPage::kScrollStep));
}

TEST_F(CoveragePage, EachButtonShowsItsToastAndActsOnTheTracker)
{
    page = window.openPage();
    press(Qt::Key_Down);
    // Scrolls for as long as the body needs, whatever its height, until the first button takes the
    // keys.
    while (page->focusedButton() < 0)
        press(Qt::Key_Down);

    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(window.runUntil([&] { return !window.tracker.isChecking(); }));
    EXPECT_EQ(window.toasts.back(), (test::Toast{QStringLiteral("EPG baselines reset"),
                                                 QStringLiteral("Coverage will be recalculated"), 3000}));
    EXPECT_EQ(window.tracker.figures().baselines.size(), 3u) << "the check after the reset sets new baselines";

    press(Qt::Key_Right);
    // Taken as a copy before the refresh. The clock then moves on a minute, so the new check has a
    // clearly later time for the wait below to recognise.
    const QDateTime before = *window.tracker.figures().lastCheck;
    window.advance(60'000);
    press(Qt::Key_Return);
    ASSERT_TRUE(window.runUntil([&] { return *window.tracker.figures().lastCheck > before; }));
    EXPECT_EQ(window.toasts.back(), (test::Toast{QStringLiteral("Refreshing coverage data..."), {}, 2000}));

    window.downloadMs = 60'000;
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    ASSERT_EQ(page->focusedButton(), 0);
    // Goes straight to the window's key press, without the animation wait of the fixture's helper,
    // because the toast and the closing are expected at once.
    window.press(Qt::Key_Return);
    window.settle();
    EXPECT_EQ(window.toasts.back(), (test::Toast{QStringLiteral("Refreshing EPG data from server..."),
                                                 QStringLiteral("This may take a few minutes"), 5000}));
    EXPECT_EQ(window.depth(), 1) << "the page closes at once";
    EXPECT_TRUE(window.tracker.isUpdating()) << "the update goes on without the page";
    // Neither the reset nor the refresh before it downloaded a guide; only Force Update does.
    EXPECT_EQ(window.downloads, 1);
    EXPECT_TRUE(window.runUntil([&] { return !window.tracker.isUpdating(); }, 70'000));
}

}  // namespace
}  // namespace korvid::coverage_views
