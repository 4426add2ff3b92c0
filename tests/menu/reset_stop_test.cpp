// The menu's reset on the real main screen of a window whose host end records what the app sends.
#include "app/foundation/globals.h"
#include "app/foundation/provider_details.h"
#include "app/menu/menu_row.h"
#include "app/menu/right_drawer_view.h"
#include "app/shell/app.h"
#include "tests/shell/recording_web_server.h"
#include "app/shell/my_home_page.h"
#include "app/playback/native_app_communication.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/support/case_names.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>

namespace korvid::menu {
namespace {

// A window with one registered source (its playlist at a closed local port) running the real start-up and main
// screen.
class ResetWindow : public test::WindowHarness {
public:
    // The host's answer, the stored source and the web server factory must all be in place before
    // the App is created on the last line, because its start-up runs with them.
    ResetWindow() : WindowHarness(kDefaultStartMs, QSize(1280, 720))
    {
        host.answer(QStringLiteral("getWindowInfo"),
                    glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 1}});
        ProviderDetails details;
        details.name = QStringLiteral("Box");
        details.m3uUrl = QStringLiteral("http://127.0.0.1:9/box.m3u");
        ProviderRegistry registry;
        registry.insertOrAssign(details.name, Provider{details});
        // The source is stored in its encoded form in the preferences, not put into the globals,
        // so the app has to load it as it would after a restart.
        plugins.preferences().set(QStringLiteral("providerDetails"), encodeProviderRegistry(registry));
        show();
        shell::AppOptions options;
        options.startup.makeWebServer = [](Globals& globals) {
            return std::make_unique<shell::RecordingLocalWebServer>(globals);
        };
        app = std::make_unique<shell::App>(glaze::EngineContext{&view, &pipe.app(), &clock, &plugins, 0},
                                           std::move(options));
    }
    // The app goes first, while the host, the messengers and the plugins are still there. Events
    // it leaves behind are then processed before those members are destroyed.
    ~ResetWindow() override
    {
        app.reset();
        QCoreApplication::processEvents();
    }

    // A path of its own for each window keeps the stored source, and its removal by a reset, out
    // of other tests.
    glaze::PluginRegistry plugins{test::uniquePreferencesPath()};
    glaze::LinkedMessengers pipe;
    // Built on one end of `pipe`, so it must stay declared after it.
    test::FakeHost host{pipe.host(), playback::nativeChannelName()};
    std::unique_ptr<shell::App> app;

    // Several passes, because handling one event can queue others, such as a route change followed
    // by a move of the focus.
    void tap(Qt::Key key)
    {
        press(key);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// `stops` decides both expectations: whether the host receives "stop" and whether the sources are
// gone afterwards.
struct ResetCase {
    const char* name;
    Qt::Key key;  // on the confirmation, whose "Yes, Reset" has the focus
    bool stops;
};

class ResetConfirmation : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetConfirmation, YesResetStopsThePlayerAndBackDoesNothing)
{
    ResetWindow window;
    // The key is sent only after the home page exists and its deferred initialisation is done, so
    // that start-up work does not mix with the reset.
    ASSERT_TRUE(window.runUntil([&] {
        shell::MyHomePage* page = window.app->homePage();
        return page && page->deferredInitializationDone();
    }));
    window.tap(Qt::Key_Right);
    auto* menu = window.view.findChild<RightDrawerView*>();
    ASSERT_NE(menu, nullptr) << "Right did not open the menu";
    MenuRow* reset = nullptr;
    for (MenuRow* row : menu->rows())
        reset = row->item().title == u"Reset App" ? row : reset;
    ASSERT_NE(reset, nullptr);
    reset->activate();
    // Waits until the confirmation's button really has the focus; a key sent earlier would reach
    // some other widget. The cast gives null for anything that is not a button, and the wait goes
    // on.
    ASSERT_TRUE(window.runUntil(
        [&] {
            auto* button = qobject_cast<QPushButton*>(window.focused());
            return button && button->text() == u"Yes, Reset";
        },
        1000));
    // Drops what the host received during start-up and while the menu was open, so only calls
    // caused by the key are counted.
    window.host.clear();

    window.tap(GetParam().key);
    // The condition is never true, so this runs for its full span. The "Back" case needs that: a
    // "stop" that came late would otherwise go unnoticed.
    window.runUntil([] { return false; }, 200);
    EXPECT_EQ(window.host.callsOf(QStringLiteral("stop")).size(), GetParam().stops ? 1u : 0u)
        << window.host.methods().join(u',').toStdString();
    // A confirmed reset empties the source registry, while Back must leave "Box" in it.
    EXPECT_EQ(window.app->globals().pds.empty(), GetParam().stops);
}

INSTANTIATE_TEST_SUITE_P(Keys, ResetConfirmation,
                         testing::Values(ResetCase{"YesReset", Qt::Key_Return, true},
                                         ResetCase{"Back", Qt::Key_Escape, false}),
                         test::CaseName());

}  // namespace
}  // namespace korvid::menu
