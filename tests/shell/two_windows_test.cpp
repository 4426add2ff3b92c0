/*
 * Runs two windows side by side in one process and checks what they share and what they keep
 * apart. The first test builds two apps over one clock and one set of plug-ins, each with its own
 * messenger pair and view, and follows them through start-up and into the preferences file. The
 * second goes through the engines instead, and destroys one while the other is still loading. Time
 * moves only when a test moves the shared clock, so both windows advance together.
 */
#include "app/foundation/globals.h"
#include "app/shell/app.h"
#include "app/shell/startup_loading_screen.h"
#include "glaze/engine/engine.h"
#include "tests/shell/app_test_fixture.h"

#include <QFile>

#include <nlohmann/json.hpp>

using korvid::shell::App;
using korvid::shell::test::AppFixture;
using korvid::shell::test::ScriptedSteps;

namespace {

// The inherited fixture supplies the first window's side.
class TwoWindows : public AppFixture {
protected:
    // The second window's own pipe, view and host end; the plug-ins (and the preferences file) are shared.
    glaze::LinkedMessengers secondPipe;
    glaze::MethodChannel secondHost{secondPipe.host(), korvid::playback::nativeChannelName()};
    QWidget secondView;
};

TEST_F(TwoWindows, AppsKeepTheirOwnStateAndBothWritesLand)
{
    // Answers every method alike, as the host of a window that is not the master. It is in place
    // before the second app is built, so that app's first question already finds it.
    secondHost.setMethodCallHandler([](const glaze::MethodCall&, const glaze::MethodResult& result) {
        result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), false}, {QStringLiteral("windowId"), 1}});
    });
    auto first = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    // The slow steps keep this window loading while the shared clock moves on for the first one,
    // which is why only the first reaches its main app below.
    auto second = std::make_unique<App>(glaze::EngineContext{&secondView, &secondPipe.app(), &clock, &plugins, 1},
                                        std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::slow, 60'000));

    first->globals().currentUrl = QStringLiteral("http://127.0.0.1/a");
    first->globals().prefs().setString(QStringLiteral("first_key"), QStringLiteral("one"));
    second->globals().prefs().setString(QStringLiteral("second_key"), QStringLiteral("two"));
    EXPECT_TRUE(second->globals().currentUrl.isEmpty());
    EXPECT_NE(&first->globals(), &second->globals());
    // A window's copy does not see the other window's later write.
    EXPECT_FALSE(first->globals().prefs().contains(QStringLiteral("second_key")));

    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return first->loadingState().message() == QStringLiteral("Loading main application..."); }));
    // The last loading message comes before the switch, which follows only after this pause.
    clock.advance(App::kPauseBeforeSwitchMs);
    EXPECT_TRUE(first->mainAppRunning());
    EXPECT_FALSE(second->mainAppRunning());
    EXPECT_TRUE(first->windowCommunication().isMasterWindow());
    EXPECT_FALSE(second->windowCommunication().isMasterWindow());

    // Flushed before reading, so that the file holds both windows' writes. Neither may have
    // overwritten the other's key.
    plugins.preferences().flush();
    QFile file(plugins.preferences().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
    EXPECT_EQ(json.value("first_key", ""), "one");
    EXPECT_EQ(json.value("second_key", ""), "two");
}

TEST(TwoEngines, EachRunBuildsANewAppInItsOwnView)
{
    glaze::VirtualClock clock;
    glaze::PluginRegistry plugins(korvid::test::sandboxRoot() + QStringLiteral("/engines.json"));
    const glaze::AppEntryPoints entry{&korvid::shell::appMain, &korvid::shell::appDestroy};
    // Held by pointer so that it can be destroyed in mid-test, while the second engine stays in
    // scope.
    auto first = std::make_unique<glaze::Engine>(entry, plugins, clock, 0);
    glaze::Engine second(entry, plugins, clock, 1);
    ASSERT_TRUE(first->run());
    ASSERT_TRUE(second.run());
    const auto* firstScreen = first->view()->findChild<korvid::shell::DynamicStartupLoadingScreen*>();
    const auto* secondScreen = second.view()->findChild<korvid::shell::DynamicStartupLoadingScreen*>();
    ASSERT_TRUE(firstScreen && secondScreen);
    EXPECT_NE(firstScreen, secondScreen);
    EXPECT_EQ(second.context().engineIndex, 1);
    // Closing one window's engine leaves the other running.
    first.reset();
    // By this time the second window must have left its loading screen, which shows that its
    // timers outlived the first engine.
    clock.advance(App::kEmergencySwitchMs);
    EXPECT_TRUE(second.isRunning());
    EXPECT_FALSE(second.view()->findChild<korvid::shell::DynamicStartupLoadingScreen*>());
}

}  // namespace
