/*
 * Checks how a window gets from its startup screen to the main app, whichever event gets there
 * first: the steps ending, a step failing, the player becoming active or the emergency timeout.
 * Scripted steps decide how start-up behaves, the virtual clock is moved to one millisecond before
 * each deadline and then onto it, and captured log lines are counted to prove that the switch
 * happens once. Most tests then run past the remaining deadlines, because a late second switch
 * would only show there. The last test sends memory-pressure reports from the host and reads the
 * catalogue's pacing.
 */
#include "app/catalogue/catalogue_pipeline.h"
#include "app/shell/my_home_page.h"
#include "app/shell/startup_loading_screen.h"
#include "tests/shell/app_test_fixture.h"

#include <QCoreApplication>

#include <vector>

using korvid::shell::App;
using korvid::shell::MyHomePage;
using korvid::shell::test::AppFixture;
using korvid::shell::test::ScriptedSteps;

namespace {

int countOf(const std::string& haystack, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

class Bootstrap : public AppFixture {
protected:
    // A failed ASSERT leaves a test before it collects its output. GoogleTest allows one stdout
    // capture at a time, so an open one has to be closed here or the next test could not begin its
    // own.
    void TearDown() override
    {
        if (capturing)
            testing::internal::GetCapturedStdout();
    }

    void capture()
    {
        testing::internal::CaptureStdout();
        capturing = true;
    }
    std::string captured()
    {
        // Cleared as the capture is taken, so TearDown does not try to end it a second time.
        capturing = false;
        return testing::internal::GetCapturedStdout();
    }

    // Lets queued channel traffic and continuations run.
    static void settle()
    {
        // Several rounds, because handling one event can queue another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The search covers all descendants of the view, so a second main screen would be counted
    // wherever it sits.
    int mainScreens() const { return static_cast<int>(view.findChildren<MyHomePage*>().size()); }

    bool capturing = false;
};

TEST_F(Bootstrap, StepsEndingSwitchOnceAfterTheHalfSecondPause)
{
    capture();
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    EXPECT_EQ(app->loadingState().message(), QStringLiteral("Detecting window type..."));
    EXPECT_TRUE(view.findChild<korvid::shell::DynamicStartupLoadingScreen*>());
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return app->loadingState().message() == QStringLiteral("Loading main application..."); }));
    // One millisecond short of the pause nothing may have switched; the next one completes it.
    clock.advance(App::kPauseBeforeSwitchMs - 1);
    EXPECT_FALSE(app->mainAppRunning());
    clock.advance(1);
    EXPECT_TRUE(app->mainAppRunning());
    EXPECT_FALSE(app->startupScreenShowing());
    EXPECT_TRUE(app->loadingState().isComplete());
    // Passes the emergency deadline after a normal switch. The timeout must stay silent, which the
    // count of 0 below confirms.
    clock.advance(App::kEmergencySwitchMs);
    settle();
    const std::string out = captured();
    EXPECT_EQ(countOf(out, "_switchToMainApp: Switching to main application"), 1);
    EXPECT_EQ(countOf(out, "Emergency timeout"), 0);
    EXPECT_EQ(countOf(out, "main: Master window detected - using full startup"), 1);
    EXPECT_EQ(countOf(out, "Client window detected"), 0);
    EXPECT_EQ(mainScreens(), 1);
    EXPECT_FALSE(view.findChild<korvid::shell::DynamicStartupLoadingScreen*>());
}

TEST_F(Bootstrap, FailedStepShowsTheErrorForTwoSecondsThenSwitches)
{
    capture();
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::fail));
    const QString shown = QStringLiteral("Initialization error: Preferences store could not be opened");
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->loadingState().message() == shown; }));
    const auto* screen = view.findChild<korvid::shell::DynamicStartupLoadingScreen*>();
    ASSERT_TRUE(screen);
    // The error has to reach the visible screen, not only the loading state behind it.
    EXPECT_EQ(screen->shownMessage(), shown);
    clock.advance(App::kErrorShownMs - 1);
    EXPECT_FALSE(app->mainAppRunning());
    clock.advance(1);
    EXPECT_TRUE(app->mainAppRunning());
    // The emergency deadline passes as well, and the count of one switch shows that it adds
    // nothing after the error's own switch.
    clock.advance(App::kEmergencySwitchMs);
    const std::string out = captured();
    EXPECT_EQ(countOf(out, "Error during app initialization: Preferences store could not be opened"), 1);
    EXPECT_EQ(countOf(out, "_switchToMainApp: Switching to main application"), 1);
    EXPECT_EQ(mainScreens(), 1);
}

TEST_F(Bootstrap, PlayerActivitySwitchesAtOnceAndTheLaterEndIsIgnored)
{
    capture();
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::slow, 3000));
    // The steps create the channel endpoint before they sleep, so a non-null model means that the
    // host's calls now have a receiver.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->naCommModel() != nullptr; }));
    // Paused is a player state but not playback, so the startup screen stays. Buffering already
    // counts and switches without any time passing.
    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Paused"));
    settle();
    EXPECT_FALSE(app->mainAppRunning());
    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->mainAppRunning(); }));
    EXPECT_TRUE(app->loadingState().isComplete());
    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    settle();
    // Spans the rest of the steps' sleep and the pause after it, so their normal end arrives when
    // the main app is already there. The emergency deadline follows.
    clock.advance(3000 + App::kPauseBeforeSwitchMs);
    clock.advance(App::kEmergencySwitchMs);
    const std::string out = captured();
    EXPECT_EQ(countOf(out, "dismissStartupScreenOnPlayback: Playback detected, immediately switching to main app"), 1);
    EXPECT_EQ(countOf(out, "_switchToMainApp: Switching to main application"), 1);
    // The later Playing state, the steps' end and the emergency deadline together may log only one
    // skipped switch.
    EXPECT_EQ(countOf(out, "_switchToMainApp: Main app is already running, skipping switch"), 1);
    EXPECT_EQ(mainScreens(), 1);
}

TEST_F(Bootstrap, HangingStartUpIsCutShortAfterTenSeconds)
{
    capture();
    // The steps sleep far longer than the emergency limit, so only the timeout can cause the
    // switch.
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::slow, 60'000));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->naCommModel() != nullptr; }));
    clock.advance(App::kEmergencySwitchMs - 1);
    EXPECT_FALSE(app->mainAppRunning());
    clock.advance(1);
    EXPECT_TRUE(app->mainAppRunning());
    EXPECT_TRUE(app->loadingState().isComplete());
    // The steps go on; their own end only repeats the completion.
    clock.advance(60'000);
    const std::string out = captured();
    EXPECT_EQ(countOf(out, "main: Emergency timeout - forcing switch to main app"), 1);
    EXPECT_EQ(countOf(out, "_switchToMainApp: Switching to main application"), 1);
    // The steps' late end does try to switch, and is turned away because the main app is running.
    EXPECT_EQ(countOf(out, "_switchToMainApp: Main app is already running, skipping switch"), 1);
    EXPECT_EQ(mainScreens(), 1);
}

TEST_F(Bootstrap, ClientWindowRunsEveryStep)
{
    // Has to be set before start, since the window type is detected during start-up.
    masterWindow = false;
    capture();
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    QStringList messages;
    // Connected once start has returned, so messages set during that call are not in the list.
    // Only the first two changes after it are compared.
    QObject::connect(&app->loadingState(), &korvid::shell::StartupLoadingState::changed,
                     [&] { messages << app->loadingState().message(); });
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return app->loadingState().message() == QStringLiteral("Loading main application..."); }));
    clock.advance(App::kPauseBeforeSwitchMs);
    EXPECT_TRUE(app->mainAppRunning());
    EXPECT_FALSE(app->windowCommunication().isMasterWindow());
    EXPECT_EQ(app->windowCommunication().windowId(), 7);
    EXPECT_EQ(messages.mid(0, 2),
              (QStringList{QStringLiteral("Loading..."), QStringLiteral("Initializing core systems...")}));
    const std::string out = captured();
    // Both lines are expected: a client window reports its type and then goes through the full
    // start-up as a master window does.
    EXPECT_EQ(countOf(out, "main: Client window detected - using standard startup"), 1);
    EXPECT_EQ(countOf(out, "main: Master window detected - using full startup"), 1);
}

TEST_F(Bootstrap, ClosingTheWindowMidStartUpIsSafe)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::slow, 1000));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->naCommModel() != nullptr; }));
    // Destroys the App while its steps are asleep. The clock then passes both the end of that
    // sleep and the emergency deadline, and neither may build a main screen in the view that is
    // still there.
    app.reset();
    clock.advance(App::kEmergencySwitchMs);
    settle();
    EXPECT_EQ(mainScreens(), 0);
}

}  // namespace

namespace {

// The host's memory-pressure report reaches the window's catalogue decodings: a report with the flag set slows
// them, one without the flag or with it cleared brings the normal pacing back.
TEST_F(Bootstrap, TheHostsMemoryPressureReportSetsTheDecodingsPace)
{
    using korvid::YieldSettings;
    struct Report {
        // An empty Value stands for a report that carries no flag.
        glaze::Value flag;
        YieldSettings expected;
        const char* logged;
    };
    // The order matters: each resetting report follows one that slowed the decodings, so it has
    // something to undo. Without the second true, the false report would find the normal pace
    // already set and prove nothing.
    const std::vector<Report> reports{
        {glaze::Value(true), YieldSettings::memoryPressure(), "PERF: Adjusting yield parameters for memory pressure."},
        {glaze::Value(), YieldSettings::normal(), "PERF: Resetting yield parameters to default."},
        {glaze::Value(true), YieldSettings::memoryPressure(), "PERF: Adjusting yield parameters for memory pressure."},
        {glaze::Value(false), YieldSettings::normal(), "PERF: Resetting yield parameters to default."},
    };
    // The test advances no time itself, so the steps are still asleep when the reports arrive: the
    // pace can be set before start-up has ended.
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::slow, 3000));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return app->naCommModel() != nullptr; }));
    for (const Report& report : reports) {
        SCOPED_TRACE(report.logged);
        // A capture for each report, as the same line is expected more than once over the whole
        // run.
        capture();
        bool answered = false;
        host.invokeMethod(QStringLiteral("onMemoryPressure"), report.flag,
                          [&answered](const glaze::MethodReply&) { answered = true; });
        // The reply shows that the handler has run, so the log and the settings can be read. It
        // also keeps the loop's local flag in scope until the callback has written to it.
        ASSERT_TRUE(korvid::test::waitUntil([&] { return answered; }));
        EXPECT_EQ(countOf(captured(), report.logged), 1);
        EXPECT_TRUE(app->catalogue().processor.yieldSettings() == report.expected);
    }
}

}  // namespace
