#pragma once

#include "app/shell/app.h"
#include "app/shell/native_app_communication.h"
#include "glaze/clock.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/support/test_environment.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvid::shell::test {

// Start-up services whose behaviour a test chooses: finish at once, throw, or take `durationMs` of (virtual)
// time. They make the window's channel endpoint first, like the real initialisation.
class ScriptedSteps final : public StartupSteps {
public:
    enum class Outcome { finish, fail, slow };

    ScriptedSteps(Outcome outcome, int durationMs = 0) : _outcome(outcome), _durationMs(durationMs) {}

    QCoro::Task<> initializeApp(App& app) override
    {
        app.createNativeAppCommunication();
        if (_outcome == Outcome::fail)
            throw std::runtime_error("Preferences store could not be opened");
        if (_outcome == Outcome::slow)
            co_await app.clock().sleep(_durationMs);
    }
    void startMonitoring(App&) override {}

private:
    Outcome _outcome;
    int _durationMs;
};

// One window's surroundings: a virtual clock, a UI view, the pipe with a host end answering getWindowInfo,
// and the process-wide plug-ins over a fresh preferences file.
class AppFixture : public testing::Test {
protected:
    glaze::VirtualClock clock;
    glaze::PluginRegistry plugins{korvid::test::sandboxRoot() + QStringLiteral("/prefs-%1.json").arg(++counter())};
    glaze::LinkedMessengers pipe;
    glaze::MethodChannel host{pipe.host(), nativeChannelName()};
    QWidget view;
    bool masterWindow = true;

    void SetUp() override
    {
        view.resize(1280, 690);
        host.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
            if (call.method == u"getWindowInfo")
                result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), masterWindow},
                                               {QStringLiteral("windowId"), 7}});
            else
                result.notImplemented();
        });
    }

    glaze::EngineContext context() { return {&view, &pipe.app(), &clock, &plugins, 0}; }

    std::unique_ptr<App> start(std::unique_ptr<StartupSteps> steps)
    {
        return std::make_unique<App>(context(), std::move(steps));
    }

    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

}  // namespace korvid::shell::test
