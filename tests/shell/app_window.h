#pragma once

#include "app/shell/app.h"
#include "app/playback/native_app_communication.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/playback/player_fixture.h"
#include "tests/support/fake_host.h"
#include "tests/support/window_harness.h"
#include "tests/support/channel_client_startup.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace korvid::test {

// A window's App whose host end is a FakeHost; the main app is a plain widget unless withMainScreen.
class AppWindow : public WindowHarness {
public:
    // beforeStart: writes what the window's store holds when its App starts (a saved resume record, ...).
    explicit AppWindow(bool masterWindow = true, bool withMainScreen = false,
                       const std::function<void(glaze::PreferencesStore&)>& beforeStart = {})
    {
        if (beforeStart)
            beforeStart(plugins.preferences());
        host.answer(QStringLiteral("getWindowInfo"),
                    glaze::ValueMap{{QStringLiteral("isMasterWindow"), masterWindow}, {QStringLiteral("windowId"), 1}});
        shell::AppOptions options;
        options.steps = std::make_unique<ChannelClientOnly>();
        if (!withMainScreen)
            options.buildMainApp = [](shell::App&) {
                return new QWidget;
            };
        else
            show();
        app = std::make_unique<shell::App>(glaze::EngineContext{&view, &pipe.app(), &clock, &plugins, 0},
                                           std::move(options));
        settle(clock, 100);
    }

    glaze::PluginRegistry plugins{uniquePreferencesPath()};
    glaze::LinkedMessengers pipe;
    FakeHost host{pipe.host(), playback::nativeChannelName()};
    std::unique_ptr<shell::App> app;
};

}  // namespace korvid::test
