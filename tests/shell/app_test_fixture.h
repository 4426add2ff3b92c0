#pragma once

#include "app/shell/app.h"
#include "tests/support/app_harness.h"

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

// One window's surroundings for the shell tests: the common window harness with its App.
class AppFixture : public testing::Test, public korvid::test::AppHarness {};

}  // namespace korvid::shell::test
