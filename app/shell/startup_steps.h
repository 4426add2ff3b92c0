#pragma once

#include <QCoroTask>

namespace korvid::shell {

class App;

// The services the start-up sequence waits for. The app initialisation and the monitoring systems belong to
// their own subsystems; this seam lets them plug in and lets tests replace them. GUI thread only.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    // The app initialisation (start-up step 3). Throwing stops the start-up: the loading screen shows the error
    // for 2 s before the main app.
    virtual QCoro::Task<> initializeApp(App& app) = 0;
    // Starts the monitoring systems (start-up step 6) without waiting for them; their long-running work is
    // started through App::startInStartupScope.
    virtual void startMonitoring(App& app) = 0;
};

// The real steps: the window's AppStartup, and the process-wide memory sampler.
class StandardStartupSteps final : public StartupSteps {
public:
    QCoro::Task<> initializeApp(App& app) override;
    void startMonitoring(App& app) override;
};

}  // namespace korvid::shell
