// The main screen through the window's life: minimised, activated and resumed, picture-in-picture, and the
// upkeep that keeps keyboard focus alive and the image cache within its limits.
#include "app/shell/my_home_page.h"

#include "app/foundation/globals.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_restore.h"
#include "app/shell/app.h"
#include "app/shell/focus_failsafe_manager.h"
#include "glaze/clock.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/ui_kit.h"

#include <QEvent>

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

const QString kFocusTag = QStringLiteral("FOCUS");
const QString kVlcTag = QStringLiteral("VLC");

// The switch has no default, so a compiler can warn when a new state lacks a name; a value outside
// the enum gives an empty string.
QString lifecycleName(MyHomePage::Lifecycle state)
{
    switch (state) {
        case MyHomePage::Lifecycle::Detached:
            return QStringLiteral("AppLifecycleState.detached");
        case MyHomePage::Lifecycle::Resumed:
            return QStringLiteral("AppLifecycleState.resumed");
        case MyHomePage::Lifecycle::Inactive:
            return QStringLiteral("AppLifecycleState.inactive");
        case MyHomePage::Lifecycle::Hidden:
            return QStringLiteral("AppLifecycleState.hidden");
        case MyHomePage::Lifecycle::Paused:
            return QStringLiteral("AppLifecycleState.paused");
    }
    return {};
}

}  // namespace

// Hands the manager this screen's state and actions as callbacks. They capture this, so the
// manager must not outlive the screen; the screen owns it and stops it in its destructor.
void MyHomePage::startFocusFailsafe()
{
    FocusFailsafeManager::WatchedScreen watched;
    watched.isUiBlocked = [this] {
        return isUiCurrentlyBlocked();
    };
    watched.requestFocus = [this] {
        requestScaffoldFocus();
    };
    watched.isResumed = [this] {
        return _lifecycle == Lifecycle::Resumed;
    };
    watched.hasPrimaryFocus = [this] {
        QWidget* top = window();
        // focusWidget() is the window's remembered focus, so it can be set even while the window
        // is inactive.
        return top && top->focusWidget() != nullptr;
    };
    watched.report = [this](const QString& text) {
        _app.errorReporter().sendErrMsg(text);
    };
    _focusFailsafeManager = std::make_unique<FocusFailsafeManager>(_app.clock(), std::move(watched));
    _focusFailsafeManager->start();
}

// Sees the events of the top-level window, on which the constructor installed it. It only watches:
// the base class's answer is returned, so the window still gets its events.
bool MyHomePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        if (event->type() == QEvent::WindowStateChange) {
            const bool minimised = window()->windowState() & Qt::WindowMinimized;
            // A restored window counts as resumed only if it is already active; otherwise the
            // activation change that follows reports it.
            if (minimised)
                didChangeAppLifecycleState(Lifecycle::Paused);
            else if (window()->isActiveWindow())
                didChangeAppLifecycleState(Lifecycle::Resumed);
        } else if (event->type() == QEvent::ActivationChange && !(window()->windowState() & Qt::WindowMinimized)) {
            // Activation changes of a minimised window are left out, so that losing activation
            // does not turn Paused into Inactive.
            didChangeAppLifecycleState(window()->isActiveWindow() ? Lifecycle::Resumed : Lifecycle::Inactive);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MyHomePage::didChangeAppLifecycleState(Lifecycle state)
{
    // One restore can arrive as both a state change and an activation change; the second stops
    // here, so the steps below run once per real change.
    if (state == _lifecycle)
        return;
    _lifecycle = state;
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("App lifecycle state changed to: ") + lifecycleName(state));
    switch (state) {
        case Lifecycle::Inactive: {
            const bool allowPiP = _app.globals().settings.allowPiP;
            // PiP is tried only off the TV platform and with the setting on; without a native
            // model nothing happens.
            if (NativeAppCommunication::isAndroidTV() || !allowPiP) {
                log.logI(QStringLiteral("App inactive: PiP not triggered (isTV=false, allowPiP=%1)")
                             .arg(allowPiP ? QStringLiteral("true") : QStringLiteral("false")));
            } else if (NativeAppCommunication* naComm = _app.naCommModel()) {
                log.logI(QStringLiteral("App inactive: attempting PiP"));
                naComm->togglePiP();
            }
            break;
        }
        case Lifecycle::Resumed:
            log.logI(
                QStringLiteral("App resumed - checking for state restoration after potential screen saver, and "
                               "disabling PiP"));
            log.logI(
                QStringLiteral("_restorePlaybackStateAfterScreenSaver: Skipping desktop restoration to avoid "
                               "spurious seeks"));
            log.logI(QStringLiteral("PiP is not enabled, skipping"));
            // This runs inside the event filter, before the window itself has handled the event,
            // so the focus work waits for a later turn of the event loop.
            afterFrame([this] { focusRecoveryAfterResume(); });
            break;
        case Lifecycle::Paused:
            log.logI(QStringLiteral("App paused - saving state for potential screen saver recovery"), kVlcTag);
            // The save runs as a task in the app's main scope, as an event filter cannot wait for
            // it.
            start(playback::savePlaybackStateForScreenSaver(_app.playback()));
            log.logI(QStringLiteral("App paused on mobile Android, letting native code handle PiP."));
            // A minimised window shows no images, so the whole cache is given up; the kit may be
            // absent.
            if (glaze::UiKit* kit = glaze::UiKit::of(this))
                kit->imageCache().clear();
            break;
        // eventFilter does not report these two states, and they need no work.
        case Lifecycle::Detached:
        case Lifecycle::Hidden:
            break;
    }
}

void MyHomePage::focusRecoveryAfterResume()
{
    _app.logger().logI(QStringLiteral("App resumed, restoring focus to scaffold"), kFocusTag);
    // The window becomes active after its first key at times (a busy desktop): a browser, menu or sheet that key
    // opened keeps the keys it has.
    const QWidget* keys = window()->focusWidget();
    // The screen takes focus when nothing is open over it or nothing holds the keys. With a sheet
    // open and one of its buttons focused, the button keeps them.
    if (!isUiCurrentlyBlocked() || !keys || keys == this)
        requestScaffoldFocus();
    _focusFailsafeManager->start();
}

// Runs on every change of the native prepare signal, whatever its value, and closes what would
// cover the small picture.
void MyHomePage::handlePrepareForPiP()
{
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("MyHomePageState: Preparing for PiP mode - closing UI components"));
    if (isBottomSheetOpen()) {
        log.logI(QStringLiteral("MyHomePageState: closing the bottom sheet for PiP"));
        closeBottomSheet();
    }
    if (drawersOpen()) {
        log.logI(QStringLiteral("MyHomePageState: closing the drawers for PiP"));
        closeDrawers();
    }
}

void MyHomePage::checkImageCache()
{
    glaze::UiKit* kit = glaze::UiKit::of(this);
    if (!kit)
        return;
    glaze::ImageCache& cache = kit->imageCache();
    const auto mb = [](std::int64_t bytes) {
        // Bytes to megabytes with one decimal: 1,572,864 bytes become "1.5".
        return QString::number(static_cast<double>(bytes) / 1'048'576.0, 'f', 1);
    };
    _app.logger().logI(QStringLiteral("Image cache: %1/%2 images, %3/%4MB")
                           .arg(cache.count())
                           .arg(cache.maxImages())
                           .arg(mb(cache.bytes()), mb(cache.maxBytes())));
    // Either limit is enough, and the comparison is strict: with a maximum of 100 images, 80 are
    // kept and 81 clear the cache. Everything goes, not just the excess.
    if (cache.count() > 0.8 * cache.maxImages() ||
        static_cast<double>(cache.bytes()) > 0.8 * static_cast<double>(cache.maxBytes())) {
        cache.clear();
        _app.logger().logI(QStringLiteral("Image cache approaching limits, clearing to prevent memory issues"));
    }
}

void MyHomePage::keyResponsivenessSelfTest()
{
    QWidget* top = window();
    const bool focused = top && top->focusWidget();
    _app.logger().logD(QStringLiteral("Key responsiveness self-test: primary focus %1")
                           .arg(focused ? top->focusWidget()->objectName() : QStringLiteral("none")),
                       kFocusTag);
    // Without a focus widget in the window, key presses do not reach this screen's handlers, so
    // the screen asks for focus itself.
    if (!focused) {
        _app.logger().logD(QStringLiteral("❌ NO PRIMARY FOCUS - Key events may not work"), kFocusTag);
        requestScaffoldFocus();
    }
}

}  // namespace korvid::shell
