#pragma once

#include "app/shell/app.h"
#include "app/playback/native_app_communication.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"

#include <memory>

namespace korvid::test {

// A window with its App: the harness's view and clock, a pipe whose host end answers getWindowInfo (master
// window unless masterWindow is cleared, window id 7) and the process-wide plug-ins over a preferences file of
// its own. start() builds the App with the given start-up steps.
class AppHarness : public WindowHarness {
public:
    explicit AppHarness(std::int64_t startWallMs = kDefaultStartMs) : WindowHarness(startWallMs, QSize(1280, 690))
    {
        host.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
            if (call.method == u"getWindowInfo")
                result.success(
                    glaze::ValueMap{{QStringLiteral("isMasterWindow"), masterWindow}, {QStringLiteral("windowId"), 7}});
            else
                result.notImplemented();
        });
    }

    glaze::PluginRegistry plugins{uniquePreferencesPath()};
    glaze::LinkedMessengers pipe;
    glaze::MethodChannel host{pipe.host(), playback::nativeChannelName()};
    bool masterWindow = true;

    [[nodiscard]] glaze::EngineContext context() { return {&view, &pipe.app(), &clock, &plugins, 0}; }

    // steps: the start-up services; null means the real ones.
    [[nodiscard]] std::unique_ptr<shell::App> start(std::unique_ptr<shell::StartupSteps> steps = nullptr)
    {
        return std::make_unique<shell::App>(context(), std::move(steps));
    }
};

}  // namespace korvid::test
