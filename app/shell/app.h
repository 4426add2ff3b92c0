#pragma once

// The shell room holds the entry point, each window's App, start-up and the main screen; its wiring/ folder fills every
// room's window interface.

#include "app/catalogue/broadcast_stream.h"
#include "app/overlays/multiview/multiview_services.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_playback_tracker.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_server_list.h"
#include "app/plex_playback/plex_live_controller.h"
#include "app/plex_playback/plex_vod_controller.h"
#include "app/shell/app_startup.h"
#include "app/shell/error_filter.h"
#include "app/shell/error_reporter.h"
#include "app/shell/startup_loading_state.h"
#include "app/shell/startup_steps.h"
#include "app/shell/window_communication.h"

#include "glaze/engine_context.h"
#include "glaze/guarded_task.h"
#include "glaze/method_channel.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/ui/toast.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace glaze {
class Timer;
class Toasts;
}  // namespace glaze

namespace korvid {
class CataloguePipeline;
class EpgPipeline;
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::widgets {
class ImageLoader;
}

namespace korvid::search {
class SearchWindowCaches;
}

namespace korvid::onboarding {
class SourceForms;
}

namespace korvid::overlays {
class SubtitleModel;
}  // namespace korvid::overlays

namespace korvid::playback {
class BufferingIndicatorModel;
class LocalVodProxy;
class NativeAppCommunication;
struct PlaybackServices;
struct PlayerGlobals;
class WindowTuners;
}  // namespace korvid::playback

namespace korvid::shell {

class AppExit;
class AppExitServices;
class AppMenuActions;
class MyHomePage;
class UINotificationService;

// What a window's App can be given besides its context; tests replace parts of it.
struct AppOptions {
    std::unique_ptr<StartupSteps> steps;  // null: StandardStartupSteps
    AppStartup::Options startup;
    // Builds the main app in place of the loading screen; null: the main screen.
    std::function<QWidget*(App& app)> buildMainApp;
};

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

    // steps: the start-up services; null means the real ones.
    explicit App(const glaze::EngineContext& context, std::unique_ptr<StartupSteps> steps = nullptr);
    App(const glaze::EngineContext& context, AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] Globals& globals() { return *_globals; }
    [[nodiscard]] const Logger& logger() const;
    // The window's clock as its work sees it: the scope's.
    [[nodiscard]] const glaze::Clock& clock() const { return _scope->clock(); }
    // What the work started for this window belongs to; it ends first when the window closes.
    [[nodiscard]] const std::shared_ptr<glaze::Scope>& scope() const { return _scope; }
    [[nodiscard]] const glaze::EngineContext& context() const { return _context; }
    [[nodiscard]] glaze::MethodChannel& channel() { return _channel; }
    [[nodiscard]] glaze::Toasts& toasts() { return *_toasts; }
    [[nodiscard]] AppStartup& startup() { return *_startup; }
    [[nodiscard]] CataloguePipeline& catalogue() { return *_catalogue; }
    [[nodiscard]] UINotificationService& uiNotificationService() { return *_uiNotificationService; }
    // The guide's update announcements (a channel id or "all"); the guide pipeline feeds it.
    [[nodiscard]] korvid::BroadcastStream<QString>& onEpgUpdate() { return _onEpgUpdate; }
    // The window's guide pipeline: EpgCache, notifications, processed guides, worker and background download.
    [[nodiscard]] korvid::EpgPipeline& epg() { return *_epg; }
    // What this window's search screens share: told of every catalogue and guide update.
    [[nodiscard]] search::SearchWindowCaches& searchCaches() { return *_searchCaches; }
    [[nodiscard]] AppMenuActions& menuActions() { return *_menuActions; }
    [[nodiscard]] korvid::plex::PlexProviderRegistry& plexRegistry() { return _plexRegistry; }
    // What the window's Plex client uses of it.
    [[nodiscard]] korvid::plex::PlexContext plexContext();
    [[nodiscard]] korvid::plex::PlexVodController& plexVod() { return *_plexVod; }
    // Plays the window's Plex live-TV channels and keeps their sessions alive.
    [[nodiscard]] korvid::plex::PlexLiveTvPlaybackController& plexLive() { return *_plexLive; }
    // The add-source forms' models and what they use of this window.
    [[nodiscard]] onboarding::SourceForms& sourceForms() { return *_sourceForms; }
    // The main screen while it exists (MyHomePageState.instance), else null.
    [[nodiscard]] MyHomePage* homePage() const;
    // The widget the app's navigator belongs to (the app context of the menu actions), or null before the main
    // app runs.
    [[nodiscard]] QWidget* appContext() const;
    // The window's image cache limits.
    void limitImageCache(int maxImages, std::int64_t maxBytes);
    // Ends the app on the user's request, once.
    void performAppExit();
    [[nodiscard]] ErrorReporter& errorReporter() { return _errorReporter; }
    [[nodiscard]] StartupLoadingState& loadingState() { return *_loadingState; }
    [[nodiscard]] WindowCommunication& windowCommunication() { return _windowCommunication; }
    [[nodiscard]] QDateTime appStartTime() const { return _appStartTime; }

    // The window's channel endpoint (naCommModel); none until the app initialisation makes it.
    [[nodiscard]] playback::NativeAppCommunication* naCommModel() { return _naComm.get(); }
    void createNativeAppCommunication();
    // The window's playback values and its buffering indicator (globals.bufferingIndicatorModel).
    [[nodiscard]] playback::PlayerGlobals& playerGlobals() { return *_playerGlobals; }
    [[nodiscard]] playback::BufferingIndicatorModel& bufferingIndicatorModel() { return *_bufferingIndicatorModel; }
    // What playback needs of this window.
    [[nodiscard]] playback::PlaybackServices& playback() { return *_playback; }
    // The subtitle layer's model, made before the start-up screen.
    [[nodiscard]] overlays::SubtitleModel& subtitleModel() { return *_subtitleModel; }
    // The multi-view overlay's focus node and the hook of the main screen's multi-view key layer.
    [[nodiscard]] overlays::MultiViewGlobals& multiViewGlobals() { return _multiViewGlobals; }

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
    // Errors of the UI: a failed build, or an exception thrown by a slot or an event handler of a screen.
    void onFrameworkError(const QString& text);
    // fn, with any exception it throws routed to onFrameworkError instead of into the event loop.
    [[nodiscard]] std::function<void()> guardSlot(std::function<void()> fn);
    void onStartupScopeError(const QString& text, const std::exception_ptr& error);

private:
    QCoro::Task<> initializeAppInBackground();
    QCoro::Task<> runStartupSteps();
    // The failures of work nobody awaits go to handler while the window is open; a failure after the close has
    // nobody to tell.
    [[nodiscard]] glaze::ErrorSink whileOpen(void (App::*handler)(const QString&, const std::exception_ptr&));
    void switchToMainApp();
    void setRoot(QWidget* root);
    void onEmergencyTimeout();
    QWidget* buildMainApp();
    void onStoreCleared();

    const glaze::EngineContext _context;
    std::shared_ptr<glaze::Scope> _scope;
    std::unique_ptr<StartupSteps> _steps;
    std::function<QWidget*(App&)> _buildMainApp;
    glaze::Preferences _prefs;
    std::unique_ptr<Globals> _globals;
    glaze::MethodChannel _channel;
    QPointer<QWidget> _view;
    QPointer<glaze::Toasts> _toasts;              // owned by the view
    QPointer<widgets::ImageLoader> _imageLoader;  // owned by the view, deleted before the logger it copies
    ErrorFilter _errorFilter;
    ErrorReporter _errorReporter;
    WindowCommunication _windowCommunication;
    // Outlives the channel client that uses it.
    std::unique_ptr<playback::LocalVodProxy> _vodProxy;
    std::unique_ptr<playback::NativeAppCommunication> _naComm;
    std::unique_ptr<CataloguePipeline> _catalogue;
    korvid::BroadcastStream<QString> _onEpgUpdate;
    std::unique_ptr<korvid::EpgPipeline> _epg;
    std::unique_ptr<search::SearchWindowCaches> _searchCaches;
    std::unique_ptr<UINotificationService> _uiNotificationService;
    std::unique_ptr<AppStartup> _startup;
    std::unique_ptr<AppMenuActions> _menuActions;
    korvid::plex::PlexProviderRegistry _plexRegistry;
    // The account's servers, kept for the window's Plex screens.
    std::shared_ptr<korvid::plex::PlexServerList> _plexServers = std::make_shared<korvid::plex::PlexServerList>();
    std::unique_ptr<onboarding::SourceForms> _sourceForms;
    std::unique_ptr<AppExitServices> _exitServices;
    std::unique_ptr<AppExit> _appExit;
    QPointer<MyHomePage> _homePage;
    int _clearListener = 0;
    std::unique_ptr<StartupLoadingState> _loadingState;
    std::unique_ptr<overlays::SubtitleModel> _subtitleModel;
    std::unique_ptr<playback::PlayerGlobals> _playerGlobals;
    std::unique_ptr<playback::WindowTuners> _tuners;
    std::unique_ptr<playback::BufferingIndicatorModel> _bufferingIndicatorModel;
    std::unique_ptr<playback::PlaybackServices> _playback;
    // The window's Plex playback; it goes before the playback values it refers to.
    std::unique_ptr<korvid::plex::PlexPlaybackTracker> _plexTracker;
    std::unique_ptr<korvid::plex::PlexVodController> _plexVod;
    std::unique_ptr<korvid::plex::PlexLiveTvPlaybackController> _plexLive;
    overlays::MultiViewGlobals _multiViewGlobals;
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
