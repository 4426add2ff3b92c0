#pragma once

#include "app/shell/app.h"

namespace korvid::test {

// Start-up that only makes the window's channel client, as the real initialisation does first: for windows whose
// App talks to a stand-in host without loading sources or starting the monitors.
class ChannelClientOnly final : public shell::StartupSteps {
public:
    QCoro::Task<> initializeApp(shell::App& app) override
    {
        app.createNativeAppCommunication();
        co_return;
    }
    void startMonitoring(shell::App&) override {}
};

}  // namespace korvid::test
