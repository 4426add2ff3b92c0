/*
 * Builds the host's windows, each with its own engine, method channel, menus and fullscreen
 * presenter, and routes their events. At launch the engine and channel come first, then the window
 * is composed around the engine's view, and a queued call shows it. Extra windows take similar
 * steps in one go and are kept in a map by identifier. Handlers find a window's context through
 * contextOf, so events of a window that is not registered, or is already closing, mostly fall
 * away. A closing extra window is parked until its close event has returned.
 */
#include "host/app_delegate.h"

#include "glaze/stdout_sink.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/host_window_context.h"
#include "host/menu_bar.h"
#include "host/native_shared/invoke_on_main.h"
#include "host/native_shared/native_channel.h"
#include "host/native_shared/shared_utilities.h"
#include "host/provisional_channel_handler.h"
#include "host/window_content.h"
#include "host/window_geometry.h"

#ifdef KORVID_HAS_PLAYER_BRIDGE
#include "host/player/mac_player_bridge.h"
#endif

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QMenu>
#include <QScreen>
#include <QUuid>

namespace korvid::host {

namespace {

QString describeRect(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// Nothing is loaded here: the library path is only kept for makeEngine. A null clock selects the
// delegate's own system clock.
AppDelegate::AppDelegate(QString appLibraryPath, QString hostDefaultsPath, const glaze::Clock* clock)
    : _appLibraryPath(std::move(appLibraryPath)),
      _clock(clock ? *clock : _systemClock),
      _hostDefaults(std::move(hostDefaultsPath)),
      _urlOpener([this](const QUrl& url) { return _plugins.urlLauncher().launch(url); }),
      _main(std::make_unique<HostWindowContext>())
{
    _main->windowIdentifier = HostWindow::mainWindowIdentifier();
}

AppDelegate::AppDelegate(glaze::AppEntryPoints entry, QString hostDefaultsPath, const glaze::Clock* clock)
    : AppDelegate(QString(), std::move(hostDefaultsPath), clock)
{
    // With the entry points already set, makeEngine skips loading, so the empty library path
    // passed above is not used.
    _entry = entry;
}

// A window closed just before shutdown can still be parked in _closingWindows, because its queued
// clear may not have run yet.
AppDelegate::~AppDelegate()
{
    // Each window stops its player, then its App, then its views.
    _closingWindows.clear();
    _auxiliaryWindows.clear();
    // The main context holds the channel too and lets it go before the engine.
    _methodChannel.reset();
    _main.reset();
}

HostWindow* AppDelegate::window() const
{
    // Null before setupVLCIntegration has made the window. The test of _main covers calls that
    // arrive while the destructor is releasing the context.
    return _main ? _main->window.get() : nullptr;
}

glaze::Engine* AppDelegate::glazeEngine() const
{
    return _main ? _main->glazeEngine.get() : nullptr;
}

ContainerViewController* AppDelegate::containerViewController() const
{
    // Stays null when the engine is missing or has no view, as composeWindow then leaves it unset.
    return _main ? _main->containerViewController.data() : nullptr;
}

CustomTitleBarView* AppDelegate::customTitleBar() const
{
    return _main ? _main->titleBarView.data() : nullptr;
}

UpdaterController& AppDelegate::updaterController()
{
    // Made on first use and then kept, so the feed address is read from the defaults once; a later
    // change to it does not reach this updater.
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
    // The engine has to come before the window: composeWindow puts the engine's view into it.
    setupGlazeEngine();
    setupVLCIntegration();
    glaze::printLine(QStringLiteral("🎯 Korvid window created and visible"));
}

// Loads the entry points at the first call and reuses them. A failed load leaves _entry empty, so
// the next call tries again, and it uses up no engine index. The index is one below the counter's
// old value: a counter at 1 gives index 0 and moves on to 2.
std::unique_ptr<glaze::Engine> AppDelegate::makeEngine()
{
    if (!_entry) {
        QString why;
        _entry = glaze::loadAppLibrary(_appLibraryPath, &why);
        if (!_entry) {
            SharedUtilities::logE(QStringLiteral("Failed to create Glaze engine"), why);
            return nullptr;
        }
    }
    // Every engine reaches the same process-wide plug-ins: device, network and package information, standard
    // directories, the preferences store, URL launching and keep-awake.
    return std::make_unique<glaze::Engine>(*_entry, _plugins, _clock, _nextEngineIndex++ - 1);
}

void AppDelegate::setupGlazeEngine()
{
    glaze::printLine(QStringLiteral("🎯 Initializing Glaze engine..."));
    _main->glazeEngine = makeEngine();
    // The launch goes on without an engine: the window is still composed and shown, but has no app
    // view and no channel.
    if (!_main->glazeEngine)
        return;
    // A failed run is only logged here and the engine is kept, so its messenger can still carry
    // the channel. createNewWindow, in contrast, gives up on such an engine.
    if (!_main->glazeEngine->run())
        SharedUtilities::logE(QStringLiteral("Failed to run Glaze engine"));
    _methodChannel = std::make_shared<glaze::MethodChannel>(_main->glazeEngine->messenger(), NativeChannel::method());
    // Covers the time until presentMainWindow makes the player bridge on the same messenger.
    _methodChannel->setMethodCallHandler(provisionalChannelHandler);
    _main->methodChannel = _methodChannel;
    glaze::printLine(QStringLiteral("🎯 Glaze engine initialized successfully"));
}

QRect AppDelegate::mainWindowRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QPoint(100, 100), kMainWindowSize};
    // The origin is the free area's corner plus half the space left over. An area of 1920 by 1040
    // at (0, 25) and a window of 1200 by 800 give x = 360 and y = 25 + 120 = 145. If the area is
    // only 800 wide, x becomes -200 and the window sticks out equally on both sides.
    const QRect visible = screen->availableGeometry();
    // Centred even when the screen is smaller than the window; the minimum size still applies on resize.
    return {visible.x() + (visible.width() - kMainWindowSize.width()) / 2,
            visible.y() + (visible.height() - kMainWindowSize.height()) / 2, kMainWindowSize.width(),
            kMainWindowSize.height()};
}

void AppDelegate::setupVLCIntegration()
{
    const QRect rect = mainWindowRect();
    _main->window = std::make_unique<HostWindow>(HostWindow::mainWindowIdentifier());
    SharedUtilities::logInfo(QStringLiteral("[updateGridLayout] -> setting window frame to: ") + describeRect(rect));
    _main->window->setGeometry(rect);
    _main->window->setMinimumSize(kMinimumWindowSize);
    composeWindow(*_main);
    // Unset when there was no app view to place; the window is still presented, just without one.
    if (_main->containerViewController) {
        glaze::printLine(QStringLiteral("🎯 Container VC created for video hosting"));
        _main->containerViewController->bringGlazeToFront();
    } else {
        SharedUtilities::logE(QStringLiteral("Glaze view controller was not initialized"));
    }
    SharedUtilities::logInfo(QStringLiteral("Window prepared with frame: ") + describeRect(_main->window->geometry()));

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
    HostWindow* window = _main->window.get();
    // Applies the launch rectangle once more, undoing any change of geometry since the window was
    // composed.
    window->setGeometry(rect);
    window->show();
    window->raise();
    window->activateWindow();
    if (_main->glazeEngine && _main->glazeEngine->view())
        _main->glazeEngine->view()->setFocus();

#ifdef KORVID_HAS_PLAYER_BRIDGE
    // The bridge needs the engine's messenger and view and the container's video host. If one of
    // them is missing, the window stays usable without a player, and code that uses the bridge
    // tests for null.
    if (_methodChannel && _main->glazeEngine && _main->glazeEngine->view() && _main->containerViewController) {
        glaze::printLine(QStringLiteral("🎯 Setting up VLC bridge with container approach"));
        _main->playerBridge = std::make_unique<MacPlayerBridge>(
            PlayerBridgeSetup{&_main->glazeEngine->messenger(), _main->containerViewController->videoHost(), true,
                              &_hostDefaults, _main->glazeEngine->view()},
            PlayerBridgeServices{&_clock, {}});
        SharedUtilities::logInfo(QStringLiteral("MacPlayerBridge initialized with container"));
    } else {
        SharedUtilities::logW(QStringLiteral("MacPlayerBridge initialization skipped (missing components)"));
    }
#endif
    if (_main->containerViewController)
        _main->containerViewController->bringGlazeToFront();
    // Reads the volume only after a delay, and does nothing then if no bridge was made.
    _clock.singleShot(kVolumeSliderSyncDelayMs, this, [this] { syncVolumeSliderWithVLC(); });
}

// Used for the main window and for extra ones. The context's window must exist already, while its
// engine may be null. The connections capture the window and look the context up on each event. An
// extra window is not yet in the map at this point, so contextOf gives null for it and its early
// events are ignored.
void AppDelegate::composeWindow(HostWindowContext& context)
{
    HostWindow* window = context.window.get();
    QWidget* glazeView = context.glazeEngine ? context.glazeEngine->view() : nullptr;
    const WindowComposition composition = configureWindowContent(window, glazeView, glazeView != nullptr);
    context.titleBarView = composition.titleBar;
    if (glazeView)
        context.containerViewController = composition.container;
    wireTitleBar(composition.titleBar);
    context.menus = installMenuBar(*this, window);
    context.volumeIndicator = new VolumeIndicator(_clock, composition.root);
    context.fullscreen = std::make_unique<FullscreenPresenter>(
        *window, composition.titleBar, _clock,
        FullscreenPresenter::Hooks{[this](QWidget* parent) {
                                       // The presenter can ask for a bar of its own; wired the
                                       // same way, its controls do what those of the window's
                                       // regular bar do.
                                       auto* bar = new CustomTitleBarView(parent);
                                       wireTitleBar(bar);
                                       return bar;
                                   },
                                   [this, window = QPointer<HostWindow>(window)] {
                                       // A destroyed window leaves the QPointer null, contextOf
                                       // then gives null, and the return keeps the lines below
                                       // from touching it.
                                       const HostWindowContext* c = contextOf(window);
                                       if (!c || !c->containerViewController)
                                           return;
                                       c->containerViewController->bringGlazeToFront();
                                       // Only the main window is brought forward, and only if it
                                       // does not have the focus already.
                                       if (window->isMainWindow() &&
                                           QGuiApplication::focusWindow() != window->windowHandle()) {
                                           window->raise();
                                           window->activateWindow();
                                       }
                                   }});
    FullscreenPresenter* fullscreen = context.fullscreen.get();
    connect(window, &HostWindow::windowWillClose, this, [this, window] { windowWillClose(window); });
    connect(window, &HostWindow::windowDidResize, this, [this, window] { synchronizeForWindow(window); });
    connect(window, &HostWindow::windowDidMove, this, [this, window] { synchronizeForWindow(window); });
    connect(window, &HostWindow::windowDidBecomeKey, this, [this, window] {
        // Moves the window to the front of the order and drops pointers to destroyed windows in
        // the same pass. With the order A, B, C, activating C gives C, A, B.
        std::erase_if(_activationOrder, [window](const QPointer<HostWindow>& w) { return !w || w == window; });
        _activationOrder.insert(_activationOrder.begin(), window);
    });
    // The presenter handles each fullscreen change first, since synchronizeForWindow then raises
    // the presenter's toolbar. Having the presenter as context object ends these connections when
    // it is destroyed, so the captured pointer is not used after that.
    connect(window, &HostWindow::windowWillEnterFullScreen, fullscreen, [this, window, fullscreen] {
        fullscreen->windowWillEnterFullScreen();
        synchronizeForWindow(window);
    });
    connect(window, &HostWindow::windowDidEnterFullScreen, fullscreen, [this, window, fullscreen] {
        fullscreen->windowDidEnterFullScreen();
        synchronizeForWindow(window);
    });
    connect(window, &HostWindow::windowWillExitFullScreen, fullscreen, [this, window, fullscreen] {
        fullscreen->windowWillExitFullScreen();
        synchronizeForWindow(window);
    });
    connect(window, &HostWindow::windowDidExitFullScreen, fullscreen, [this, window, fullscreen] {
        fullscreen->windowDidExitFullScreen();
        synchronizeForWindow(window);
    });
    connect(window, &HostWindow::pointerMoved, fullscreen, &FullscreenPresenter::handleMouseMovedInFullscreen);
    // A new window starts last and moves to the front once it becomes key.
    _activationOrder.push_back(window);
}

// The window is asked for through bar->window() at each signal instead of being captured. One
// function can so serve a window's regular bar and the one made for fullscreen, and it stays
// correct if a bar gets another parent.
void AppDelegate::wireTitleBar(CustomTitleBarView* bar)
{
    // Every control acts on the bar's own window: its app, its player, its buttons.
    connect(bar, &CustomTitleBarView::didChangeSearchText, this, [this, bar](const QString& text) {
        glaze::printLine(QStringLiteral("Search query: ") + text);
        // Clearing the search field is logged but not reported to the app.
        if (!text.isEmpty())
            sendToApp(qobject_cast<HostWindow*>(bar->window()), AppMethod::handleSearchQuery(), text);
    });
    connect(bar, &CustomTitleBarView::didChangeVolume, this, [this, bar](int volume) {
        glaze::printLine(QStringLiteral("AppDelegate received volume change: %1").arg(volume));
#ifdef KORVID_HAS_PLAYER_BRIDGE
        // The change is dropped while the window has no bridge, as before presentMainWindow has
        // run.
        if (const HostWindowContext* context = contextOf(bar->window()); context && context->playerBridge)
            context->playerBridge->setVolumeDirectly(volume);
#endif
    });
    connect(bar, &CustomTitleBarView::showFileMenu, this, [this, bar] { showTitleBarMenu(bar, false); });
    connect(bar, &CustomTitleBarView::showHelpMenu, this, [this, bar] { showTitleBarMenu(bar, true); });
    connect(bar, &CustomTitleBarView::showMenus, this, [this, bar] {
        // The menu opens 5 pixels below the bar, in line with the icon: for a bar 40 high and an
        // icon at x = 12, the point (12, 45) of the bar is mapped to the screen.
        if (const HostWindowContext* context = contextOf(bar->window()); context && context->menus)
            context->menus->popup(bar->mapToGlobal(QPoint(bar->iconImageView()->x(), bar->height() + 5)));
    });
    connect(bar, &CustomTitleBarView::closeClicked, this,
            [this, bar] { customCloseAction(qobject_cast<HostWindow*>(bar->window())); });
    connect(bar, &CustomTitleBarView::minimizeClicked, this, &AppDelegate::hideApplication);
    connect(bar, &CustomTitleBarView::zoomClicked, this, [bar] {
        // The cast gives null if the bar's top-level widget is not a HostWindow, and the click
        // then does nothing.
        if (auto* window = qobject_cast<HostWindow*>(bar->window()))
            window->toggleFullScreen();
    });
}

void AppDelegate::showTitleBarMenu(CustomTitleBarView* bar, bool help)
{
    if (!bar->window())
        return;
    auto* menu = new QMenu(bar);
    // Each opening builds a new menu. Without this attribute, closed ones would pile up as
    // children of the bar until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The inner handler copies the member pointer, because add's parameters are gone by the time
    // an item is chosen.
    const auto add = [this, menu](const QString& title, void (AppDelegate::*action)()) {
        connect(menu->addAction(title), &QAction::triggered, this, [this, action] { (this->*action)(); });
    };
    if (help) {
        add(QStringLiteral("About Korvid"), &AppDelegate::handleAbout);
        add(QStringLiteral("Check for Updates..."), &AppDelegate::handleCheckForUpdates);
        add(QStringLiteral("Support"), &AppDelegate::handleSupport);
        add(QStringLiteral("Acknowledgements"), &AppDelegate::handleAcknowledgements);
    } else {
        add(QStringLiteral("New Window"), &AppDelegate::handleNewWindow);
        menu->addSeparator();
        add(QStringLiteral("Clear Cache"), &AppDelegate::handleClearCache);
        add(QStringLiteral("Add Provider"), &AppDelegate::handleAddProvider);
        add(QStringLiteral("Settings"), &AppDelegate::handleKorvidSettings);
    }
    // The cast gives both branches a common pointer type. The menu then opens under the button it
    // belongs to.
    const QWidget* button = help ? static_cast<QWidget*>(bar->helpButton()) : bar->fileButton();
    menu->popup(bar->mapToGlobal(QPoint(button->x(), bar->height() + 5)));
}

void AppDelegate::handleNewWindow()
{
    glaze::printLine(QStringLiteral("New Window menu item selected"));
    createNewWindow();
}

void AppDelegate::createNewWindow()
{
    glaze::printLine(QStringLiteral("Creating new Korvid window..."));
    // Size and position are derived from the main window, so it must have been made.
    // windowWillClose keeps its object, so a new window can still be opened after the main one was
    // closed.
    if (!_main->window)
        return;
    auto context = std::make_unique<HostWindowContext>();
    // The identifier is the key in _auxiliaryWindows. windowWillClose looks it up by the window's
    // identifier and mutableContextOf by its object name, so both must equal this text. The random
    // part keeps the keys of extra windows apart.
    context->windowIdentifier =
        QStringLiteral("KorvidWindow-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QSize size = _main->window->size();
    const QPoint origin =
        WindowGeometry::newWindowOrigin(_main->window->geometry(), size, visibleFrameOf(_main->window.get()));
    // The engine is started before a window is made, so a failure returns with just the local
    // context to free and nothing on screen.
    context->glazeEngine = makeEngine();
    if (!context->glazeEngine || !context->glazeEngine->run()) {
        SharedUtilities::logE(QStringLiteral("Failed to run new Glaze engine"));
        return;
    }
    context->window = std::make_unique<HostWindow>(context->windowIdentifier);
    context->window->setMinimumSize(kMinimumWindowSize);
    context->window->setGeometry(QRect(origin, size));
    composeWindow(*context);
    context->containerViewController->bringGlazeToFront();
    context->methodChannel =
        std::make_shared<glaze::MethodChannel>(context->glazeEngine->messenger(), NativeChannel::method());
#ifdef KORVID_HAS_PLAYER_BRIDGE
    // The bridge answers the window's channel from here on; an extra window has no provisional handler.
    context->playerBridge = std::make_unique<MacPlayerBridge>(
        PlayerBridgeSetup{&context->glazeEngine->messenger(), context->containerViewController->videoHost(), false,
                          &_hostDefaults, context->glazeEngine->view()},
        PlayerBridgeServices{&_clock, {}});
    SharedUtilities::logInfo(QStringLiteral("MacPlayerBridge initialized for new window"));
#endif
    // Taken now because context is null after the move below.
    HostWindow* window = context->window.get();
    // std::move only casts, so the key can still be read before the assignment empties context.
    // Registering comes before show, so that the events showing sets off find the window's
    // context.
    _auxiliaryWindows[context->windowIdentifier] = std::move(context);
    window->show();
    window->raise();
    window->activateWindow();
    contextOf(window)->containerViewController->bringGlazeToFront();
    glaze::printLine(QStringLiteral("New Korvid window created successfully"));
}

std::optional<QRect> AppDelegate::visibleFrameOf(const QWidget* window) const
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void AppDelegate::windowWillClose(HostWindow* window)
{
    if (window->isMainWindow()) {
        // The main engine and channel stay: extra windows may still be open.
        _main->shutdownPlayer();
    } else {
        auto entry = _auxiliaryWindows.find(window->identifier());
        // A repeated close signal finds no entry, as the first one took it out, and it returns
        // before the check for open windows.
        if (entry == _auxiliaryWindows.end())
            return;
        // Once out of the map, the window is unknown to contextOf, so late resize and move signals
        // do nothing. The parked context keeps the window object alive while its close event runs.
        _closingWindows.push_back(std::move(entry->second));
        _auxiliaryWindows.erase(entry);
        _closingWindows.back()->shutdownPlayer();
        // The window is still inside its close event: the rest goes once that has returned.
        QMetaObject::invokeMethod(
            this, [this] { _closingWindows.clear(); }, Qt::QueuedConnection);
    }
    std::erase_if(_activationOrder, [window](const QPointer<HostWindow>& w) { return !w || w == window; });
    // The closing window is still shown while its close runs: the program ends when no other one is.
    const auto open = [window](const HostWindow* other) {
        // In Qt a minimized window still counts as visible and so keeps the program running; a
        // main window that was closed earlier is hidden and does not.
        return other && other != window && other->isVisible();
    };
    const bool anyOpen = open(_main->window.get()) ||
                         std::any_of(_auxiliaryWindows.begin(), _auxiliaryWindows.end(),
                                     [&open](const auto& entry) { return open(entry.second->window.get()); });
    if (!anyOpen)
        Q_EMIT applicationShouldTerminate();
}

void AppDelegate::customCloseAction(HostWindow* window)
{
    // The close button of the main window ends the program even with extra windows open, while
    // closing that window in another way goes through windowWillClose and leaves them running. A
    // null window, from a failed cast in wireTitleBar, counts as the main one.
    if (!window || window->isMainWindow()) {
        terminate();
        return;
    }
    window->close();
}

void AppDelegate::synchronizeForWindow(HostWindow* window)
{
    const HostWindowContext* context = contextOf(window);
    // Null for an extra window that is still being composed or is already closing.
    if (!context)
        return;
    // The order of these steps is the stacking order: first the app view, then the title bar over
    // it, then the fullscreen toolbar on top. Swapping them could leave a bar covered.
    if (context->glazeEngine && context->containerViewController)
        context->containerViewController->bringGlazeToFront();
    if (context->titleBarView) {
        context->titleBarView->raise();
        if (context->titleBarView->isVisible())
            context->titleBarView->update();
        if (context == _main.get())
            SharedUtilities::logInfo(QStringLiteral("Brought title bar to front"));
    }
    if (context->fullscreen && context->fullscreen->toolbar())
        context->fullscreen->toolbar()->raise();
#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (context->playerBridge)
        context->playerBridge->forceGeometrySync();
#endif
}

void AppDelegate::syncVolumeSliderWithVLC()
{
#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (!_main->playerBridge)
        return;
    // The title bar is tested inside the callback, so it is the state at the time of the answer
    // that counts, not the state at the time of asking.
    _main->playerBridge->readVolume(this, [this](int volume) {
        if (_main->titleBarView)
            _main->titleBarView->setVolume(volume);
        SharedUtilities::logInfo(QStringLiteral("Synced volume slider with VLC volume: %1").arg(volume));
    });
#endif
}

// The window must be null or alive, because its object name is read.
HostWindowContext* AppDelegate::mutableContextOf(const QWidget* window) const
{
    if (!window)
        return nullptr;
    if (_main && _main->window.get() == window)
        return _main.get();
    const auto entry = _auxiliaryWindows.find(window->objectName());
    // Another widget could carry the same object name, so the entry counts only if it holds this
    // very window.
    return entry != _auxiliaryWindows.end() && entry->second->window.get() == window ? entry->second.get() : nullptr;
}

const HostWindowContext* AppDelegate::contextOf(const QWidget* window) const
{
    return mutableContextOf(window);
}

CustomTitleBarView* AppDelegate::titleBarView(const QWidget* window) const
{
    const HostWindowContext* context = contextOf(window);
    return context ? context->titleBarView.data() : nullptr;
}

// The result runs from the most recently active window to the least, following _activationOrder.
// Hidden and minimized windows are left out, as are those whose context is gone or being closed,
// and a window listed twice is taken once.
std::vector<HostWindow*> AppDelegate::managedWindowsInDisplayOrder() const
{
    std::vector<HostWindow*> windows;
    const auto keep = [&windows](HostWindow* window) {
        if (window && window->isVisible() && !window->isMinimized() &&
            std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    };
    for (const QPointer<HostWindow>& window : _activationOrder) {
        if (contextOf(window))
            keep(window);
    }
    return windows;
}

HostWindow* AppDelegate::targetWindow() const
{
    const std::vector<HostWindow*> windows = managedWindowsInDisplayOrder();
    const QWidget* active = QApplication::activeWindow();
    // The active window wins if it is one of ours. If something else is active, such as a dialog,
    // the window used last is taken. With none on display the main window is returned, even if
    // hidden, or null before it is made.
    if (const auto found = std::find(windows.begin(), windows.end(), active); found != windows.end())
        return *found;
    if (windows.empty())
        return _main->window.get();
    return windows.front();
}

std::optional<QUrl> AppDelegate::supportPageUrl()
{
    const auto defaults = _hostDefaults.snapshot();
    const auto site = defaults.find(QStringLiteral("productSiteURL"));
    // A setting that is not text is treated like a missing one.
    if (site == defaults.end() || !site->second.isString())
        return std::nullopt;
    // Strict parsing leaves a malformed address invalid instead of mending it, so the check below
    // refuses it.
    QUrl url(site->second.string(), QUrl::StrictMode);
    // Only the site's host is taken from configuration: the page is always https and always the support path.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    // Path, query, fragment and user info from the setting are replaced or emptied, while a port
    // is kept. A setting with path /shop and query a=1 still leads to the support path on that
    // host.
    url.setPath(QStringLiteral("/osx_support/"));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url;
}

void AppDelegate::sendToApp(HostWindow* window, const QString& method, glaze::Value arguments)
{
    const HostWindowContext* context = contextOf(window);
    // The message is dropped without a log entry when the window is null or unknown or has no
    // channel, as for a main window whose engine could not be made.
    if (context && context->methodChannel)
        invokeOnMain(context->methodChannel, method, std::move(arguments));
}

}  // namespace korvid::host
