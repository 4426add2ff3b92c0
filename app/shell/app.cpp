/*
 * Builds one window's application and carries it from loading screen to close. The constructor
 * wires the services, shows the loading screen, arms an emergency timer and starts the startup
 * steps as a coroutine. Whichever comes first, the finished steps, a startup error, the timer or
 * detected playback, swaps in the main page through switchToMainApp(). Work nobody awaits runs
 * through startInStartupScope() or startInMainScope(), whose error handlers fall silent once the
 * shared scope has ended. The destructor ends that scope first and then frees the parts in an
 * order their references allow.
 */
#include "app/shell/app.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/memory_monitor.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/menu/main_menu_actions.h"
#include "app/onboarding/open_forms.h"
#include "app/onboarding/source_forms.h"
#include "app/overlays/subtitle_model.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/playback/window_tuners.h"
#include "app/plex_playback/plex_window_hooks.h"
#include "app/settings/acknowledgements_page.h"
#include "app/search/search_window_caches.h"
#include "app/shell/app_exit.h"
#include "app/shell/app_menu_actions.h"
#include "app/shell/error_view.h"
#include "app/shell/keep_awake_controller.h"
#include "app/shell/my_home_page.h"
#include "app/shell/startup_loading_screen.h"
#include "app/shell/ui_notification_service.h"
#include "app/shell/wiring/forms_wiring.h"
#include "app/shell/wiring/menu_wiring.h"
#include "app/shell/wiring/plex_ui_wiring.h"
#include "app/shell/wiring/channel_client_wiring.h"
#include "app/shell/wiring/window_vod_proxy.h"
#include "app/shell/wiring/playback_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "app/shell/wiring/settings_wiring.h"
#include "app/widgets/image_loader.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/stdout_sink.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/toast.h"
#include "glaze/ui/ui_kit.h"

#include <QVBoxLayout>

#include <array>

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

const QString kInit = QStringLiteral("INIT");

// Errors of other platforms' video players that the start-up scope swallows.
constexpr std::array<const char16_t*, 5> kVideoPlayerErrors = {
    u"Video player had error com.google.android.exoplayer2.ExoPlaybackException: Source error",
    u"PlatformException(VideoError, Video player had error "
    u"com.google.android.exoplayer2.ExoPlaybackException: MediaCodecVideoRenderer error",
    u"Video player had error s0.q",
    u"Video player had error r0.q",
    u"Video player had error t0.q",
};

// C++ exceptions carry no stack; the report keeps its shape with an empty one.
const QString kNoStack;

// What the exit sequence drives in this window.
class WindowExitServices final : public AppExitServices {
public:
    explicit WindowExitServices(App& app) : _app(app) {}

    QCoro::Task<> pause() override
    {
        // There is no channel client before createNativeAppCommunication() has run, and then there
        // is nothing to pause. The call is not awaited; co_return makes this function a coroutine.
        if (NativeAppCommunication* naComm = _app.naCommModel())
            naComm->pause();
        co_return;
    }
    QCoro::Task<> releaseUiWakelock() override
    {
        if (_app.homePage() && _app.homePage()->keepAwake())
            _app.homePage()->keepAwake()->release();
        co_return;
    }
    [[nodiscard]] bool hasNativeAppCommunication() const override { return _app.naCommModel() != nullptr; }
    QCoro::Task<bool> disableNativeWakelock() override
    {
        // Needs hasNativeAppCommunication() to be true, as the pointer is used unchecked. The
        // result true means the call was handed over; its outcome is not looked at.
        _app.naCommModel()->invoke(QStringLiteral("disableNativeWakelock"));
        co_return true;
    }
    QCoro::Task<> requestEngineExit() override { return closeWindowOf(_app.context().rootView); }
    void setHostState(const QString& state) override
    {
        _app.logger().logI(QStringLiteral("Host state: ") + state, QStringLiteral("LIFECYCLE"));
    }

private:
    App& _app;
};

}  // namespace

QCoro::Task<> StandardStartupSteps::initializeApp(App& app)
{
    co_await app.startup().initializeApp();
}

void StandardStartupSteps::startMonitoring(App&)
{
    MemoryMonitor::process().startMonitoring();
}

App::App(const glaze::EngineContext& context, std::unique_ptr<StartupSteps> steps)
    : App(context, AppOptions{.steps = std::move(steps), .startup = {}, .buildMainApp = {}})
{
}

// Members are built in the order the class declares them, not in the order written here, and later
// ones use earlier ones: _globals needs _prefs, and the reporter and the Plex registry need
// _globals. Missing options fall back to the standard steps and, in buildMainApp(), to MyHomePage.
// The reporter reads its setting through a callback, so a change by the user reaches it without
// rebuilding it.
App::App(const glaze::EngineContext& context, AppOptions options)
    : _context(context),
      _scope(std::make_shared<glaze::Scope>(*context.clock)),
      _steps(options.steps ? std::move(options.steps) : std::make_unique<StandardStartupSteps>()),
      _buildMainApp(std::move(options.buildMainApp)),
      _prefs(context.plugins->preferences()),
      _globals(std::make_unique<Globals>(clock(), _prefs)),
      _channel(*context.messenger, playback::nativeChannelName()),
      _view(context.rootView),
      _errorFilter(clock()),
      _errorReporter(_globals->logger(), clock(), [this] { return _globals->settings.errorReportingEnabled; }),
      _plexRegistry(_prefs, _globals->logger(), clock(), &_globals->credentialMask()),
      _loadingState(std::make_unique<StartupLoadingState>())
{
    const Logger& log = logger();
    // Comes before setRoot(), which looks the kit up through the view.
    glaze::UiKit::install(_view, clock());
    _toasts = new glaze::Toasts(_view, clock());
    _imageLoader = widgets::ImageLoader::install(_view, log, clock());
    _catalogue =
        std::make_unique<CataloguePipeline>(*_globals, CategoryDataProcessorOptions{},
                                            [this](const QString& report) { _errorReporter.sendErrMsg(report); });
    // Needs the catalogue, whose progress object it is given. The link back follows in attach(),
    // once both exist, so these steps cannot be swapped.
    _epg = std::make_unique<EpgPipeline>(
        *_globals, _catalogue->progress, clock().now(), [this](const QString& name, int percent, bool complete) {
            _catalogue->updates.notifyLoadProgress(LoadProgress{DataType::epg, name, percent, complete});
        });
    _catalogue->epg.attach(&_epg->notifications, &_epg->notifications);
    // A streamed refresh's guide part: the guide pipeline downloads the guides anew and keeps each processed guide
    // until its new one is finished.
    _catalogue->streaming.setGuideRefresh(
        [this](const QString&) { startInMainScope(_epg->background.loadEpgInBackground(true)); });
    _epg->notifications.onEpgUpdate().listen(_epg.get(), [this](const QString& id) { _onEpgUpdate.add(id); });
    _epg->retention.registerWithMemoryMonitor(MemoryMonitor::process(), _epg.get());
    startInMainScope(_epg->coverage.initialize());
    _searchCaches = searchWindowCaches(*this);
    _uiNotificationService = std::make_unique<UINotificationService>();
    _startup = std::make_unique<AppStartup>(*this, std::move(options.startup));
    feedDebugLog(*this);
    _menuActions = std::make_unique<AppMenuActions>(clock(), log);
    _sourceForms = std::make_unique<onboarding::SourceForms>(*_globals, sourceFormServices(*this));
    _menuActions->setPages({
        .openSourcePage =
            [this](onboarding::SourcePage page, glaze::Navigator& navigator) {
                onboarding::openSourcePage(navigator, *_sourceForms, page);
            },
        .makeAcknowledgements = [this]() -> QWidget* {
            return new settings::AcknowledgementsPage(settingsServices(*this));
        },
    });
    _exitServices = std::make_unique<WindowExitServices>(*this);
    _appExit = std::make_unique<AppExit>(log, *_exitServices);
    // The listener holds this, so the destructor removes it with the handle kept here before the
    // members go.
    _clearListener = _prefs.store().addClearListener([this] { onStoreCleared(); });
    // The sink holds a guarded pointer, because the view owns the toast layer and may be destroyed
    // before the logger; later messages are then not shown as toasts.
    _globals->logger().setToastSink(
        [toasts = QPointer<glaze::Toasts>(_toasts)](const QString& message, int durationMs) {
            if (toasts)
                toasts->show(message, durationMs);
        });

    log.logI(QStringLiteral("Glaze main() started"), kInit);
    _appStartTime = clock().now();
    log.logI(QStringLiteral("main: App start time recorded for EPG delay management"), kInit);

    _subtitleModel = std::make_unique<overlays::SubtitleModel>();
    _playerGlobals = std::make_unique<playback::PlayerGlobals>();
    // The tuner map is read through a callback instead of being copied here, so entries loaded
    // later are seen.
    _tuners = std::make_unique<playback::WindowTuners>(
        clock(), log, [globals = _globals.get()]() -> const Json& { return globals->hdhomerunMap; },
        homerun::TunerEndpoints::fromEnvironment());
    _playerGlobals->tuners = _tuners.get();
    _bufferingIndicatorModel = std::make_unique<playback::BufferingIndicatorModel>(clock(), log);
    // The order follows the references: both Plex controllers use the playback services and the
    // tracker, and the hooks use all four.
    _playback = std::make_unique<playback::PlaybackServices>(playbackServices(*this));
    _plexTracker = std::make_unique<plex::PlexPlaybackTracker>(log, clock(), plex::trackerHost(*_playerGlobals));
    _plexVod = std::make_unique<plex::PlexVodController>(*_playback, *_plexTracker, plexContext());
    _plexLive = std::make_unique<plex::PlexLiveTvPlaybackController>(*_playback, *_plexTracker, plexContext());
    _playerGlobals->plex = plex::plexHooks(*_playback, *_plexTracker, *_plexVod, *_plexLive, plexContext());

    // setRoot() adds to this layout, so it has to be there before the first root.
    auto* column = new QVBoxLayout(_view);
    column->setContentsMargins(0, 0, 0, 0);
    setRoot(new DynamicStartupLoadingScreen(*_loadingState, clock()));

    // Armed before the startup work begins, so a step that hangs while waiting still ends in the
    // main page after kEmergencySwitchMs.
    _emergencyTimer = clock().createTimer();
    _emergencyTimer->setSingleShot(true);
    QObject::connect(_emergencyTimer.get(), &glaze::Timer::timeout, [this] { onEmergencyTimeout(); });
    _emergencyTimer->start(kEmergencySwitchMs);

    // Has to come last: a QCoro task runs at once up to its first suspension, and the steps use
    // members set above.
    glaze::startGuarded(initializeAppInBackground(), whileOpen(&App::onStartupScopeError));
}

App::~App()
{
    // Marks the close in the log: a line of the window's work after this one came from work that outlived it.
    logger().logI(QStringLiteral("App: the window closes; the work started for it ends"), QStringLiteral("LIFECYCLE"));
    // Before anything of the window goes: the work still waiting for it unwinds now, touching nothing.
    _scope->end();
    // From here on a cleared store no longer calls onStoreCleared(), which uses the page and the
    // channel client freed below.
    _prefs.store().removeClearListener(_clearListener);
    // The view may have been destroyed already, which is why the pointer is tested here and below.
    // The pages pushed over the root go first, then the root, while the services of this window
    // still exist.
    if (_view) {
        if (glaze::UiKit* kit = glaze::UiKit::of(_view))
            kit->navigator().popAll();
    }
    delete _root;
    // Goes after the pages and before the members it was built on: the globals, the player globals
    // and the buffering model.
    _naComm.reset();
    // Frees the window's tuners on the device before its clock and log go.
    _playerGlobals->tuners = nullptr;
    _tuners.reset();
    // The view owns the toast layer; it is gone already when the view went first.
    delete _toasts.data();
    delete _imageLoader.data();
    // A widget takes one layout at a time; with this one gone a new App can be built on the same
    // view.
    if (_view)
        delete _view->layout();
}

korvid::plex::PlexContext App::plexContext()
{
    plex::PlexContext context{_scope, _prefs, _globals->logger(), &_globals->credentialMask(), plexClientConfig()};
    context.servers = _plexServers;
    return context;
}

// Null until buildMainApp() has made a MyHomePage, and still null when an injected page or the
// error view stands in its place.
QWidget* App::appContext() const
{
    return _homePage;
}

MyHomePage* App::homePage() const
{
    return _homePage;
}

void App::limitImageCache(int maxImages, std::int64_t maxBytes)
{
    if (glaze::UiKit* kit = glaze::UiKit::of(_view)) {
        // Assigning a new cache drops the images already held, so it is done only when a limit
        // differs.
        if (kit->imageCache().maxImages() != maxImages || kit->imageCache().maxBytes() != maxBytes)
            kit->imageCache() = glaze::ImageCache(maxImages, maxBytes);
    }
}

void App::performAppExit()
{
    startInMainScope(_appExit->performAppExit());
}

void App::onStoreCleared()
{
    // The store is about to lose every key: nothing of this window may write the old sources, favourites,
    // history or filters back, and what plays from a deleted source stops.
    _globals->pds.clear();
    _globals->favorites.clear();
    _globals->channelHistory.clear();
    _globals->hiddenCategories = Json::object();
    _globals->hiddenChannels = Json::object();
    _globals->playbackState = PlaybackState{};
    _globals->refreshCredentialMask();
    _prefs.forgetAll();
    if (_naComm)
        _naComm->stop();
    if (_homePage)
        _homePage->channelLists().clear();
}

void App::onFrameworkError(const QString& text)
{
    if (ErrorFilter::shouldIgnoreError(classifyError(text, {})) || !_errorFilter.shouldReportError(text))
        return;
    // This line does not go through the logger, so the text is masked by hand here.
    glaze::printLine(QStringLiteral("Glaze framework error: ") + logger().mask(text));
    logger().logI(QStringLiteral("❌ Glaze Error: ") + text);
    logger().logI(QStringLiteral("Stack trace:\n") + kNoStack);
    _errorReporter.sendErrMsg(QStringLiteral("Glaze Error: ") + text + u'\n' + kNoStack);
}

// Qt does not support exceptions that leave a slot, so the wrapper catches them and reports them
// as framework errors.
std::function<void()> App::guardSlot(std::function<void()> fn)
{
    return [scope = std::shared_ptr<const glaze::Scope>(_scope), this, fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
            // The callback may have closed the window and deleted this App. The lambda shares
            // ownership of the scope, so it can still ask it before touching this.
            if (!scope->ended())
                onFrameworkError(glaze::describeException(std::current_exception()));
        }
    };
}

// A page that throws while being built is reported and replaced by an ErrorView, so the window
// still gets a root. _homePage is set after the page's constructor returns; with an injected
// builder it stays null, and steps that need the home page are skipped.
QWidget* App::buildMainApp()
{
    try {
        if (_buildMainApp)
            return _buildMainApp(*this);
        auto* page = new MyHomePage(*this);
        _homePage = page;
        return page;
    } catch (...) {
        onFrameworkError(glaze::describeException(std::current_exception()));
        return new ErrorView;
    }
}

const Logger& App::logger() const
{
    return _globals->logger();
}

void App::createNativeAppCommunication()
{
    _naComm = std::make_unique<NativeAppCommunication>(_channel, clock(), *_globals, *_playerGlobals,
                                                       *_bufferingIndicatorModel);
    _vodProxy = std::make_unique<WindowVodProxy>(windowProxyConfig(*context().plugins), logger());
    _naComm->setLocalVodProxy(_vodProxy.get());
    // At close the buffering model outlives the channel client, so its query holds a guarded
    // pointer and answers with no position once the client is gone.
    _bufferingIndicatorModel->setPositionQuery(
        [comm = QPointer<NativeAppCommunication>(_naComm.get())]() -> QCoro::Task<std::optional<qint64>> {
            if (!comm)
                co_return std::nullopt;
            co_return co_await comm->getPosition();
        });
    NativeAppCommunication::WindowServices services = channelClientServices(*this);
    services.showMultiViewOverlay = [this] {
        if (!_homePage)
            return;
        try {
            _homePage->enableMultiViewMode();
        } catch (...) {
            logger().logW(QStringLiteral("NativeAppCommunication: showMultiViewOverlay failed: ") +
                          glaze::describeException(std::current_exception()));
        }
    };
    _naComm->setWindowServices(std::move(services));
    _globals->playerIsPlaying = [comm = QPointer<NativeAppCommunication>(_naComm.get())] {
        return comm && comm->isPlaying();
    };
    // The entries that need the home page look it up when they run, so they can be set before it
    // exists and do nothing until then.
    NativeAppCommunication::MenuActions actions;
    actions.openSettingsDrawer = [this] {
        if (_homePage)
            _homePage->handleRightArrow();
    };
    actions.openListLevels = [this] {
        if (_homePage)
            startInMainScope(_homePage->handleLeftArrow());
    };
    actions.addProvider = [this] {
        _menuActions->showAddProviderDialog(appContext());
    };
    actions.showAcknowledgements = [this] {
        _menuActions->showAcknowledgementsPage(appContext());
    };
    actions.clearCaches = [this] {
        if (_homePage)
            startInMainScope(menu::MainMenuActions::clearCaches(mainMenuServices(*this, *_homePage)));
    };
    _naComm->setMenuActions(std::move(actions));
}

// Takes ownership of root: adding it to the layout makes it a child of the view. The old root is
// deleted at once, so code running inside that page must not call this and then go on using the
// page.
void App::setRoot(QWidget* root)
{
    delete _root;
    _root = root;
    _view->layout()->addWidget(root);
    root->show();
    if (glaze::UiKit* kit = glaze::UiKit::of(_view))
        kit->navigator().setHome(root);
}

QCoro::Task<> App::initializeAppInBackground()
{
    // C++ does not allow co_await inside a catch block, so the exception is kept and dealt with
    // after it.
    std::exception_ptr failure;
    try {
        co_await runStartupSteps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Throws WaitAbandoned on when the window closed during the steps: each of their waits goes through its scope.
    const QString text = glaze::describeException(failure);
    logger().logI(QStringLiteral("Error during app initialization: ") + text, kInit);
    _loadingState->setMessage(QStringLiteral("Initialization error: ") + text);
    co_await clock().sleep(kErrorShownMs);
    switchToMainApp();
    _loadingState->complete();
}

QCoro::Task<> App::runStartupSteps()
{
    const Logger& log = logger();
    _loadingState->setMessage(QStringLiteral("Detecting window type..."));
    co_await _windowCommunication.initialize(_channel, _scope);
    if (!_windowCommunication.isMasterWindow()) {
        log.logI(QStringLiteral("main: Client window detected - using standard startup"), kInit);
        _loadingState->setMessage(QStringLiteral("Loading..."));
    }
    log.logI(QStringLiteral("main: Master window detected - using full startup"), kInit);
    _loadingState->setMessage(QStringLiteral("Initializing core systems..."));
    // Replaceable steps need not know about the window's scope, so the wait is tied to it here and
    // is given up when the window closes.
    auto initializing = glaze::withinScope(_scope, _steps->initializeApp(*this));
    co_await std::move(initializing);

    _loadingState->setMessage(QStringLiteral("Setting up global listeners..."));
    // The over-the-air update flag has no listener of its own on the desktop.
    _loadingState->setMessage(QStringLiteral("Initializing UI models..."));
    log.logI(QStringLiteral("Background initialization: Models already initialized"), kInit);
    _loadingState->setMessage(QStringLiteral("Starting monitoring systems..."));
    _steps->startMonitoring(*this);
    _loadingState->setMessage(QStringLiteral("Loading main application..."));
    // Suspending lets the event loop paint the last message before the page is built, which
    // happens on this same thread.
    co_await clock().sleep(kPauseBeforeSwitchMs);
    log.logI(QStringLiteral("Glaze switching to main app"), kInit);
    switchToMainApp();
    _loadingState->complete();
}

void App::switchToMainApp()
{
    // Several paths lead here and may do so one after another; the first builds the page and the
    // later ones return.
    if (_mainAppRunning) {
        logger().logI(QStringLiteral("_switchToMainApp: Main app is already running, skipping switch"), kInit);
        return;
    }
    logger().logI(QStringLiteral("_switchToMainApp: Switching to main application"), kInit);
    // Set before the page is built, so a call made during its construction returns above instead
    // of building a second page.
    _mainAppRunning = true;
    _startupScreenShowing = false;
    setRoot(buildMainApp());
    // An injected page or the error view leaves _homePage null and so starts no load, nor does a
    // window without sources.
    if (_homePage && !_globals->pds.empty())
        startInMainScope(_startup->loadSourcesAfterMainScreen());
}

void App::onEmergencyTimeout()
{
    // The timer may fire after a normal start, when the loading state is complete and nothing is
    // left to do.
    if (_loadingState->isComplete())
        return;
    logger().logI(QStringLiteral("main: Emergency timeout - forcing switch to main app"), kInit);
    switchToMainApp();
    _loadingState->complete();
}

void App::dismissStartupScreenOnPlayback()
{
    // Playback can be detected long after startup; once the switch is done _startupScreenShowing
    // is false and the call ends here.
    if (!_startupScreenShowing || _loadingState->isComplete())
        return;
    logger().logI(
        QStringLiteral("dismissStartupScreenOnPlayback: Playback detected, immediately switching to main app"), kInit);
    switchToMainApp();
    _loadingState->complete();
}

// Differs from startInMainScope() in the error handler: this one also swallows known video player
// errors.
void App::startInStartupScope(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), whileOpen(&App::onStartupScopeError));
}

void App::startInMainScope(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), whileOpen(&App::onUncaughtError));
}

// Shields the handlers from errors that arrive after the close: ending the scope makes waiting
// work unwind with an exception. The sink shares ownership of the scope, so it can ask it even
// when the App is freed, before using this.
glaze::ErrorSink App::whileOpen(void (App::*handler)(const QString&, const std::exception_ptr&))
{
    return [scope = std::shared_ptr<const glaze::Scope>(_scope), this, handler](const QString& text,
                                                                                std::exception_ptr error) {
        if (!scope->ended())
            (this->*handler)(text, error);
    };
}

void App::onUncaughtError(const QString& text, const std::exception_ptr& error)
{
    if (ErrorFilter::shouldIgnoreError(classifyError(text, error)) || !_errorFilter.shouldReportError(text))
        return;
    logger().logI(QStringLiteral("❌ Uncaught async error: ") + text);
    logger().logI(QStringLiteral("Stack trace:\n") + kNoStack);
    _errorReporter.sendErrMsg(QStringLiteral("Uncaught async error: ") + text + u'\n' + kNoStack);
}

void App::onStartupScopeError(const QString& text, const std::exception_ptr& error)
{
    if (ErrorFilter::shouldIgnoreError(classifyError(text, error)))
        return;
    // A needle may stand anywhere in the text. The check comes before _errorFilter, so a swallowed
    // error leaves a debug line but is neither counted there nor reported.
    for (const char16_t* needle : kVideoPlayerErrors) {
        if (text.contains(QStringView(needle))) {
            logger().logD(QStringLiteral("Swallowing video player errors during startup"), QStringLiteral("VLC"));
            return;
        }
    }
    if (!_errorFilter.shouldReportError(text))
        return;
    const QString report = QStringLiteral("Glaze zoneGuardedError during app initialization: ") + text +
                           QStringLiteral(" ST: ") + kNoStack;
    logger().logD(report);
    _errorReporter.sendErrMsg(report);
}

void* appMain(const glaze::EngineContext* context)
{
    try {
        return new App(*context);
    } catch (const std::exception& e) {
        // There may be no logger when the constructor fails, so the reason goes through printLine;
        // null tells the caller that there is no App.
        glaze::printLine(QStringLiteral("App could not start: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

void appDestroy(void* app)
{
    // The pointer must come from appMain(); its null after a failed start is fine, since delete
    // ignores null.
    delete static_cast<App*>(app);
}

}  // namespace korvid::shell
