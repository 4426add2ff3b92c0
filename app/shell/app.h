#pragma once

#include "app/shell/error_filter.h"
#include "app/shell/error_reporter.h"
#include "app/shell/startup_loading_state.h"
#include "app/shell/startup_steps.h"
#include "app/shell/window_communication.h"

#include "glaze/engine_context.h"
#include "glaze/method_channel.h"
#include "glaze/preferences.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>

namespace glaze {
class Timer;
class Toasts;
}  // namespace glaze

namespace korvid {
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::shell {

class BufferingIndicatorModel;
class NativeAppCommunication;
class SubtitleModel;

// One window's app: what the entry point builds for each window. It owns the window's app-wide state, shows the
// start-up loading screen in the window's UI view, runs the start-up steps in the background and then replaces
// the loading screen with the main app exactly once: when the steps end, 2 s after they fail, when the player
// reports activity, or at the latest after 10 s. Nothing here is shared with another window's App.
// GUI thread only.
class App {
public:
    static constexpr int kEmergencySwitchMs = 10'000;
    static constexpr int kPauseBeforeSwitchMs = 500;
    static constexpr int kErrorShownMs = 2000;

    // steps: the start-up services; null means the real ones (AppStartup).
    explicit App(const glaze::EngineContext& context, std::unique_ptr<StartupSteps> steps = nullptr);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] Globals& globals() { return *_globals; }
    [[nodiscard]] const Logger& logger() const;
    [[nodiscard]] const glaze::Clock& clock() const { return *_context.clock; }
    [[nodiscard]] const glaze::EngineContext& context() const { return _context; }
    [[nodiscard]] glaze::MethodChannel& channel() { return _channel; }
    [[nodiscard]] glaze::Toasts& toasts() { return *_toasts; }
    [[nodiscard]] ErrorReporter& errorReporter() { return _errorReporter; }
    [[nodiscard]] StartupLoadingState& loadingState() { return *_loadingState; }
    [[nodiscard]] WindowCommunication& windowCommunication() { return _windowCommunication; }
    [[nodiscard]] QDateTime appStartTime() const { return _appStartTime; }

    // The window's channel endpoint (naCommModel); none until the app initialisation makes it.
    [[nodiscard]] NativeAppCommunication* naCommModel() { return _naComm.get(); }
    void createNativeAppCommunication();

    [[nodiscard]] bool mainAppRunning() const { return _mainAppRunning; }
    [[nodiscard]] bool startupScreenShowing() const { return _startupScreenShowing; }
    // The widget at the root of the window's UI view now: the loading screen or the main app.
    [[nodiscard]] QWidget* currentRoot() const { return _root; }

    // The player reported opening, buffering or playing: leave the loading screen at once if it is still up.
    void dismissStartupScreenOnPlayback();

    // Starts work nobody awaits. Failures of work begun during start-up go to the start-up scope's handler, for
    // as long as that work runs; the main app's own work goes to the uncaught-error handler.
    void startInStartupScope(QCoro::Task<> task);
    void startInMainScope(QCoro::Task<> task);

    // The error handlers behind those scopes.
    void onUncaughtError(const QString& text, const std::exception_ptr& error);
    void onStartupScopeError(const QString& text, const std::exception_ptr& error);

private:
    QCoro::Task<> initializeAppInBackground();
    QCoro::Task<> runStartupSteps(std::weak_ptr<void> alive);
    void switchToMainApp();
    void setRoot(QWidget* root);
    void onEmergencyTimeout();

    const glaze::EngineContext _context;
    std::shared_ptr<void> _alive = std::make_shared<int>(0);
    std::unique_ptr<StartupSteps> _steps;
    glaze::Preferences _prefs;
    std::unique_ptr<Globals> _globals;
    glaze::MethodChannel _channel;
    QPointer<QWidget> _view;
    glaze::Toasts* _toasts = nullptr;  // owned by the view
    ErrorFilter _errorFilter;
    ErrorReporter _errorReporter;
    WindowCommunication _windowCommunication;
    std::unique_ptr<NativeAppCommunication> _naComm;
    std::unique_ptr<StartupLoadingState> _loadingState;
    std::unique_ptr<SubtitleModel> _subtitleModel;
    std::unique_ptr<BufferingIndicatorModel> _bufferingIndicatorModel;
    std::unique_ptr<glaze::Timer> _emergencyTimer;
    QPointer<QWidget> _root;
    QDateTime _appStartTime;
    bool _mainAppRunning = false;
    bool _startupScreenShowing = true;
};

// The entry point's body: a new App for the window the context describes, or null (with a line on standard
// output) when it could not be built.
[[nodiscard]] void* appMain(const glaze::EngineContext* context);
void appDestroy(void* app);

}  // namespace korvid::shell
