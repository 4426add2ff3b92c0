// The window's coverage tracker as the main menu reaches it: the guide refresh starts the count again, and the
// "EPG Coverage Debug" row's page is the window's coverage page.
#include "app/coverage_views/epg_coverage_debug_page.h"
#include "app/epg/epg_pipeline.h"
#include "app/menu/main_menu_actions.h"
#include "app/shell/wiring/menu_wiring.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/shell/main_screen_fixture.h"

#include <memory>

namespace korvid::shell::test {
namespace {

class CoverageWiring : public MainScreenFixture {
protected:
    // A reference into the running window, so it may be used only after the launch has created
    // app.
    EpgCoverageTracker& tracker() { return app->epg().coverage; }
    // One live channel of source A with a programme on air.
    void channelOnAir()
    {
        Globals& globals = app->globals();
        XChannel channel;
        channel.name = QStringLiteral("One");
        channel.epgChannelId = QStringLiteral("one.tv");
        globals.p.chans[QStringLiteral("A")][QStringLiteral("1")] = {channel};
        EpgProg programme;
        programme.title = QStringLiteral("Now");
        // Epoch seconds, from the clock's milliseconds: the programme began a minute ago and runs
        // for 3600 s, so it stays on air through the seconds this test advances.
        programme.start = clock.nowMs() / 1000 - 60;
        programme.end = programme.start + 3600;
        globals.p.epgProgs[channel.epgChannelId] = {programme};
        // The programme was written straight into the globals, so the guide cache has to be told
        // to read them again.
        app->epg().cache.refreshCache();
    }
};

TEST_F(CoverageWiring, TheGuideRefreshResetsTheBaselinesAndChecksTenSecondsLater)
{
    seedSources(QStringList{QStringLiteral("A")});
    MyHomePage& home = launchToMainScreen();
    channelOnAir();
    // Lets a check that is already running end first, so that the one asked for below is the one
    // that sees the channel.
    ASSERT_TRUE(runUntil([&] { return !tracker().isChecking(); }));
    app->startInMainScope(tracker().checkCurrentCoverage(true));
    ASSERT_TRUE(runUntil(
        [&] { return !tracker().isChecking() && tracker().figures().baselines.contains(QStringLiteral("A")); }));

    const QDateTime first = *tracker().figures().lastCheck;
    // Moves the clock on, so that a later check gets a time stamp strictly greater than the first.
    // With equal stamps the comparison below would never hold.
    advance(1000);
    korvid::test::StdoutCapture output;
    app->startInMainScope(menu::MainMenuActions::refreshGuide(mainMenuServices(*app, home)));
    ASSERT_TRUE(runUntil([&] { return *tracker().figures().lastCheck > first && !tracker().isChecking(); }));
    EXPECT_TRUE(output.take().contains(QStringLiteral("[EpgCoverageTracker] Resetting all EPG coverage baselines")));
    const QDateTime reset = *tracker().figures().lastCheck;
    // Stops 100 ms short of the delay, where the stamp must be unchanged. The runUntil after it
    // then lets the second check come.
    advance(menu::MainMenuActions::kCoverageCheckDelayMs - 100);
    settle();
    EXPECT_EQ(*tracker().figures().lastCheck, reset) << "no second check before 10 s";
    ASSERT_TRUE(runUntil([&] { return *tracker().figures().lastCheck > reset && !tracker().isChecking(); }));
}

TEST_F(CoverageWiring, TheMenusPageIsTheWindowsCoveragePage)
{
    MyHomePage& home = launchToMainScreen();
    const menu::MenuServices services = mainMenuServices(*app, home);
    // makePage gives a bare pointer, and the test takes ownership of the page, as no parent widget
    // does it here.
    std::unique_ptr<QWidget> page(services.makePage(menu::MenuPage::EpgCoverageDebug, {}));
    EXPECT_NE(dynamic_cast<coverage_views::EpgCoverageDebugPage*>(page.get()), nullptr);
}

}  // namespace
}  // namespace korvid::shell::test
