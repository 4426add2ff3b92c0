#include "host/app_delegate.h"

#include "glaze/stdout_sink.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/native_shared/native_channel.h"
#include "host/native_shared/shared_utilities.h"
#include "host/provisional_channel_handler.h"
#include "host/window_content.h"

#ifdef KORVID_HAS_PLAYER_BRIDGE
#include "host/player/mac_player_bridge.h"
#endif

#include <QGuiApplication>
#include <QScreen>

namespace korvid::host {

namespace {

QString describeRect(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

AppDelegate::AppDelegate(QString appLibraryPath, QString hostDefaultsPath, const glaze::Clock* clock)
    : _appLibraryPath(std::move(appLibraryPath)),
      _clock(clock ? *clock : _systemClock),
      _hostDefaults(std::move(hostDefaultsPath))
{
}

AppDelegate::~AppDelegate()
{
#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (_playerBridge)
        _playerBridge->shutdown();
    _playerBridge.reset();
#endif
    _methodChannel.reset();
    _glazeEngine.reset();
    _window.reset();
}

UpdaterController& AppDelegate::updaterController()
{
    if (!_updaterController) {
        const auto defaults = _hostDefaults.snapshot();
        const auto feed = defaults.find(QStringLiteral("updateFeedURL"));
        // The feed address is configuration only: without one the updater checks nothing.
        _updaterController = std::make_unique<UpdaterController>(
            feed != defaults.end() ? feed->second.toString() : QString(), BundleInfo::current().shortVersion);
    }
    return *_updaterController;
}

void AppDelegate::applicationDidFinishLaunching()
{
    glaze::printLine(QStringLiteral("🎯 Korvid starting..."));
    // Check-only: automatic downloads are not part of this updater.
    updaterController().setAutomaticallyChecksForUpdates(true);
    updaterController().checkForUpdates();
    setupGlazeEngine();
    setupVLCIntegration();
    glaze::printLine(QStringLiteral("🎯 Korvid window created and visible"));
}

void AppDelegate::setupGlazeEngine()
{
    glaze::printLine(QStringLiteral("🎯 Initializing Glaze engine..."));
    QString why;
    const std::optional<glaze::AppEntryPoints> entry = glaze::loadAppLibrary(_appLibraryPath, &why);
    if (!entry) {
        SharedUtilities::logE(QStringLiteral("Failed to create Glaze engine"), why);
        return;
    }
    // Every engine reaches the same process-wide plug-ins: device, network and package information, standard
    // directories, the preferences store, URL launching and keep-awake.
    _glazeEngine = std::make_unique<glaze::Engine>(*entry, _plugins, _clock, 0);
    if (!_glazeEngine->run())
        SharedUtilities::logE(QStringLiteral("Failed to run Glaze engine"));
    _methodChannel = std::make_shared<glaze::MethodChannel>(_glazeEngine->messenger(), NativeChannel::method());
    _methodChannel->setMethodCallHandler(provisionalChannelHandler);
    glaze::printLine(QStringLiteral("🎯 Glaze engine initialized successfully"));
}

QRect AppDelegate::mainWindowRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QPoint(100, 100), kMainWindowSize};
    const QRect visible = screen->availableGeometry();
    // Centred even when the screen is smaller than the window; the minimum size still applies on resize.
    return {visible.x() + (visible.width() - kMainWindowSize.width()) / 2,
            visible.y() + (visible.height() - kMainWindowSize.height()) / 2, kMainWindowSize.width(),
            kMainWindowSize.height()};
}

void AppDelegate::setupVLCIntegration()
{
    const QRect rect = mainWindowRect();
    _window = std::make_unique<QWidget>();
    _window->setObjectName(QStringLiteral("KorvidMainWindow"));
    SharedUtilities::logInfo(QStringLiteral("[updateGridLayout] -> setting window frame to: ") + describeRect(rect));
    _window->setGeometry(rect);
    _window->setMinimumSize(kMinimumWindowSize);
    _window->setWindowTitle(QStringLiteral("Korvid"));
    _window->setAttribute(Qt::WA_TranslucentBackground);

    if (_glazeEngine && _glazeEngine->view()) {
        const WindowComposition composition = configureWindowContent(_window.get(), _glazeEngine->view(), true);
        _containerViewController = composition.container;
        _customTitleBar = composition.titleBar;
        glaze::printLine(QStringLiteral("🎯 Container VC created for video hosting"));
        _containerViewController->bringGlazeToFront();
    } else {
        SharedUtilities::logE(QStringLiteral("Glaze view controller was not initialized"));
    }
    SharedUtilities::logInfo(QStringLiteral("Window prepared with frame: ") + describeRect(_window->geometry()));

    // Presented once the launch sequence has returned, like every deferred step, through the event queue.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<AppDelegate>(this), rect] {
            if (self)
                self->presentMainWindow(rect);
        },
        Qt::QueuedConnection);
}

void AppDelegate::presentMainWindow(const QRect& rect)
{
    _window->setGeometry(rect);
    _window->show();
    _window->raise();
    _window->activateWindow();
    if (_glazeEngine && _glazeEngine->view())
        _glazeEngine->view()->setFocus();

#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (_methodChannel && _glazeEngine && _glazeEngine->view() && _containerViewController) {
        glaze::printLine(QStringLiteral("🎯 Setting up VLC bridge with container approach"));
        _playerBridge = std::make_unique<MacPlayerBridge>(PlayerBridgeSetup{&_glazeEngine->messenger(),
                                                                            _containerViewController->videoHost(), true,
                                                                            &_hostDefaults, _glazeEngine->view()},
                                                          PlayerBridgeServices{&_clock, {}});
        SharedUtilities::logInfo(QStringLiteral("MacPlayerBridge initialized with container"));
    } else {
        SharedUtilities::logW(QStringLiteral("MacPlayerBridge initialization skipped (missing components)"));
    }
#endif
    if (_containerViewController)
        _containerViewController->bringGlazeToFront();
}

}  // namespace korvid::host
