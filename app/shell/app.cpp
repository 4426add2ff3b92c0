#include "app/shell/app.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/shell/main_app_placeholder.h"
#include "app/shell/native_app_communication.h"
#include "app/shell/overlay_models.h"
#include "app/shell/startup_loading_screen.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/stdout_sink.h"
#include "glaze/ui/toast.h"

#include <QVBoxLayout>

#include <array>

namespace korvid::shell {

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

}  // namespace

QCoro::Task<> AppStartup::initializeApp(App& app)
{
    app.globals().loadAppSettings();
    app.globals().loadProviderDetails();
    app.createNativeAppCommunication();
    co_return;
}

App::App(const glaze::EngineContext& context, std::unique_ptr<StartupSteps> steps)
    : _context(context),
      _steps(steps ? std::move(steps) : std::make_unique<AppStartup>()),
      _prefs(context.plugins->preferences()),
      _globals(std::make_unique<Globals>(*context.clock, _prefs)),
      _channel(*context.messenger, nativeChannelName()),
      _view(context.rootView),
      _errorFilter(*context.clock),
      _loadingState(std::make_unique<StartupLoadingState>())
{
    const Logger& log = logger();
    _toasts = new glaze::Toasts(_view, clock());
    _globals->logger().setToastSink(
        [toasts = QPointer<glaze::Toasts>(_toasts)](const QString& message, int durationMs) {
            if (toasts)
                toasts->show(message, durationMs);
        });

    log.logI(QStringLiteral("Glaze main() started"), kInit);
    _appStartTime = clock().now();
    log.logI(QStringLiteral("main: App start time recorded for EPG delay management"), kInit);

    _subtitleModel = std::make_unique<SubtitleModel>();
    _bufferingIndicatorModel = std::make_unique<BufferingIndicatorModel>();

    auto* column = new QVBoxLayout(_view);
    column->setContentsMargins(0, 0, 0, 0);
    setRoot(new DynamicStartupLoadingScreen(*_loadingState, clock()));

    _emergencyTimer = clock().createTimer();
    _emergencyTimer->setSingleShot(true);
    QObject::connect(_emergencyTimer.get(), &glaze::Timer::timeout, [this] { onEmergencyTimeout(); });
    _emergencyTimer->start(kEmergencySwitchMs);

    glaze::startGuarded(initializeAppInBackground(), [alive = std::weak_ptr<void>(_alive), this](
                                                         const QString& text, std::exception_ptr error) {
        if (!alive.expired())
            onStartupScopeError(text, error);
    });
}

App::~App()
{
    _alive.reset();
    _naComm.reset();
    delete _root;
    delete _toasts;
    if (_view)
        delete _view->layout();
}

const Logger& App::logger() const
{
    return _globals->logger();
}

void App::createNativeAppCommunication()
{
    _naComm = std::make_unique<NativeAppCommunication>(_channel, [this] { dismissStartupScreenOnPlayback(); });
}

void App::setRoot(QWidget* root)
{
    delete _root;
    _root = root;
    _view->layout()->addWidget(root);
    root->show();
}

QCoro::Task<> App::initializeAppInBackground()
{
    std::weak_ptr<void> alive = _alive;
    std::exception_ptr failure;
    try {
        co_await runStartupSteps(alive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.expired())
        co_return;
    const QString text = glaze::describeException(failure);
    logger().logI(QStringLiteral("Error during app initialization: ") + text, kInit);
    _loadingState->setMessage(QStringLiteral("Initialization error: ") + text);
    co_await clock().sleep(kErrorShownMs);
    if (alive.expired())
        co_return;
    switchToMainApp();
    _loadingState->complete();
}

QCoro::Task<> App::runStartupSteps(std::weak_ptr<void> alive)
{
    const Logger& log = logger();
    _loadingState->setMessage(QStringLiteral("Detecting window type..."));
    co_await _windowCommunication.initialize(_channel);
    if (alive.expired())
        co_return;
    if (!_windowCommunication.isMasterWindow()) {
        log.logI(QStringLiteral("main: Client window detected - using standard startup"), kInit);
        _loadingState->setMessage(QStringLiteral("Loading..."));
    }
    log.logI(QStringLiteral("main: Master window detected - using full startup"), kInit);
    _loadingState->setMessage(QStringLiteral("Initializing core systems..."));
    co_await _steps->initializeApp(*this);
    if (alive.expired())
        co_return;

    _loadingState->setMessage(QStringLiteral("Setting up global listeners..."));
    _loadingState->setMessage(QStringLiteral("Initializing UI models..."));
    log.logI(QStringLiteral("Background initialization: Models already initialized"), kInit);
    _loadingState->setMessage(QStringLiteral("Starting monitoring systems..."));
    _steps->startMonitoring(*this);
    _loadingState->setMessage(QStringLiteral("Loading main application..."));
    co_await clock().sleep(kPauseBeforeSwitchMs);
    if (alive.expired())
        co_return;
    log.logI(QStringLiteral("Glaze switching to main app"), kInit);
    switchToMainApp();
    _loadingState->complete();
}

void App::switchToMainApp()
{
    if (_mainAppRunning) {
        logger().logI(QStringLiteral("_switchToMainApp: Main app is already running, skipping switch"), kInit);
        return;
    }
    logger().logI(QStringLiteral("_switchToMainApp: Switching to main application"), kInit);
    _mainAppRunning = true;
    _startupScreenShowing = false;
    setRoot(new MainAppPlaceholder);
}

void App::onEmergencyTimeout()
{
    if (_loadingState->isComplete())
        return;
    logger().logI(QStringLiteral("main: Emergency timeout - forcing switch to main app"), kInit);
    switchToMainApp();
    _loadingState->complete();
}

void App::dismissStartupScreenOnPlayback()
{
    if (!_startupScreenShowing || _loadingState->isComplete())
        return;
    logger().logI(QStringLiteral("dismissStartupScreenOnPlayback: Playback detected, immediately switching to main app"),
                  kInit);
    switchToMainApp();
    _loadingState->complete();
}

void App::startInStartupScope(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), [alive = std::weak_ptr<void>(_alive), this](
                                             const QString& text, std::exception_ptr error) {
        if (!alive.expired())
            onStartupScopeError(text, error);
    });
}

void App::startInMainScope(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), [alive = std::weak_ptr<void>(_alive), this](
                                             const QString& text, std::exception_ptr error) {
        if (!alive.expired())
            onUncaughtError(text, error);
    });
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
    for (const char16_t* needle : kVideoPlayerErrors) {
        if (text.contains(QStringView(needle))) {
            logger().logD(QStringLiteral("Swallowing video player errors during startup"), QStringLiteral("VLC"));
            return;
        }
    }
    if (!_errorFilter.shouldReportError(text))
        return;
    const QString report = QStringLiteral("Glaze zoneGuardedError during app initialization: ") + text
                           + QStringLiteral(" ST: ") + kNoStack;
    logger().logD(report);
    _errorReporter.sendErrMsg(report);
}

void* appMain(const glaze::EngineContext* context)
{
    try {
        return new App(*context);
    } catch (const std::exception& e) {
        glaze::printLine(QStringLiteral("App could not start: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

void appDestroy(void* app)
{
    delete static_cast<App*>(app);
}

}  // namespace korvid::shell
