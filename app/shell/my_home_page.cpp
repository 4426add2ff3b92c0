/*
 * Runs the main screen: one body widget at the bottom of the stack (video layer, guide, first-run
 * form or error text), with drawers, a bottom sheet and pages over it. The constructor wires
 * playback signals, timers and catalogue updates; the deferred start-up then picks the body. Keys
 * pass from keyPressEvent to dispatchKey, which serves Back and full screen first and leaves the
 * rest alone while a sheet or drawer is open. Async work goes through start, and work that must
 * wait for the current event through afterFrame. _body and _bodyWidget change together in setBody.
 */
#include "app/shell/my_home_page.h"

#include "app/browse/grid_streams.h"
#include "app/browse/list_levels.h"
#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/first_time.h"
#include "app/menu/right_drawer_view.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/buffering_indicator.h"
#include "app/overlays/multiview/multiview_overlay.h"
#include "app/overlays/subtitle_display.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_restore.h"
#include "app/playback/position_tracking.h"
#include "app/playback/video_control.h"
#include "app/playback/video_retry.h"
#include "app/shell/app.h"
#include "app/shell/app_menu_actions.h"
#include "app/shell/app_startup.h"
#include "app/shell/exit_dialog.h"
#include "app/shell/focus_failsafe_manager.h"
#include "app/shell/keep_awake_controller.h"
#include "app/shell/ui_notification_service.h"
#include "app/guide/guide.h"
#include "app/shell/wiring/browse_wiring.h"
#include "app/shell/wiring/guide_wiring.h"
#include "app/shell/wiring/menu_wiring.h"
#include "app/shell/wiring/sheet_wiring.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/ui/bottom_sheet.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <array>
#include <cmath>

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

const QString kInitTag = QStringLiteral("INIT");
const QString kUi = QStringLiteral("UI");
const QString kLifecycle = QStringLiteral("LIFECYCLE");
const QString kFocus = QStringLiteral("FOCUS");
const QString kDoExitDialog = QStringLiteral("do_exit_dialog");

bool isKeyDown(const QKeyEvent* event)
{
    return event->type() == QEvent::KeyPress;
}

// The 1 x 1 almost-transparent pixel in the top-left corner: keeps the UI view's surface non-empty.
class CornerPixel final : public QWidget {
public:
    explicit CornerPixel(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        QPalette colours = palette();
        // Alpha 1 of 255 still paints something, yet cannot be seen.
        colours.setColor(QPalette::Window, QColor(0, 0, 0, 1));
        setPalette(colours);
        setGeometry(0, 0, 1, 1);
    }
};

// The key's arrival, for the log and the host's input-latency figures.
void logKeyArrival(App& app, const QKeyEvent& event)
{
    // Qt gives key 0 to events without a known key, such as composed text; they have no latency to
    // measure.
    if (event.key() == 0)
        return;
    const qint64 nowMs = app.clock().nowMs();
    app.logger().logD(QStringLiteral("Key: %1 at %2").arg(event.key()).arg(nowMs));
    if (NativeAppCommunication* naComm = app.naCommModel())
        naComm->logInputLatency(event.key(), nowMs);
}

// Back at the top of the main screen, its answer not needed.
QCoro::Task<> askToPop(MyHomePage* page)
{
    co_await page->onWillPop();
}

// The body shown when the deferred start-up failed: the error in white, centred.
QLabel* initializationErrorText(const QString& error)
{
    // Made without a parent; setBody adopts it.
    auto* text = new QLabel(QStringLiteral("Initialization Error: ") + error);
    text->setTextFormat(Qt::PlainText);  // the error may quote a server's reply
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QString());
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(colours);
    return text;
}

}  // namespace

// What the main screen does with a key when nothing is open: Left, Right, Down and play/pause.
struct MyHomePage::KeyAction {
    int key;
    // A plain function pointer keeps the key table constexpr. Its lambdas cannot capture, so the
    // page is passed in.
    void (*run)(MyHomePage& page);
};

MyHomePage::MyHomePage(App& app, QWidget* parent) : QWidget(parent), _app(app)
{
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("MyHomePageState initState() START"), kInitTag);
    setObjectName(QStringLiteral("MyHomePage"));
    setAccessibleName(QStringLiteral("MyHomePage Scaffold Focus"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);

    // The navigator belongs to the kit, so this pointer is borrowed and must not be deleted here.
    _navigator = &glaze::UiKit::install(_app.context().rootView, _app.clock())->navigator();
    _drawers = std::make_unique<glaze::DrawerHost>(this);
    _sheetHost = std::make_unique<glaze::BottomSheetHost>(this);
    // The sheet state keeps working with the host it is given, so it is made after the host and
    // destroyed before it.
    _bsState = std::make_unique<MyBottomSheet>(*_sheetHost, this, sheetServices(_app, *this));
    _drawers->setDrawer(glaze::DrawerSide::End, newRightDrawerView());
    // Has to follow the creation of the drawers: setBody ends in setFirstTimeLayout, which calls
    // into _drawers and fills any empty side.
    setBody(Body::Empty, new QWidget(this));
    // Stacked above every body (each new body goes to the bottom), centred over it.
    new overlays::BufferingIndicator(_app.bufferingIndicatorModel(), _app.clock(), log, this);

    // Minimising and activation are events of the top-level window, not of this widget, so
    // eventFilter has to watch that window.
    if (QWidget* top = _app.context().rootView->window())
        top->installEventFilter(this);

    // Without a native model the screen still works: there are no playback signals and no
    // keep-awake control, and later uses test the pointer again.
    if (NativeAppCommunication* naComm = _app.naCommModel()) {
        connect(naComm, &NativeAppCommunication::prepareForPipChanged, this, [this](bool) { handlePrepareForPiP(); });
        connect(naComm, &NativeAppCommunication::isPlayingChanged, this, [this](bool) { dismissLoadingOnActivity(); });
        connect(naComm, &NativeAppCommunication::bufferingChanged, this, [this](bool) { dismissLoadingOnActivity(); });
        _keepAwake = new KeepAwakeController(*naComm, _app.context().plugins->keepAwake(), _app.clock(), log, this);
    } else {
        log.logW(QStringLiteral("MyHomePageState initState: naCommModel unavailable, listeners not attached"));
    }
    log.logI(QStringLiteral("initState: Provider count from startup: %1").arg(_app.globals().pds.size()), kInitTag);

    // Passing this as context drops the call if the screen is destroyed before the delay ends.
    _app.clock().singleShot(kRevealDelayMs, this, [this] {
        if (NativeAppCommunication* naComm = _app.naCommModel())
            naComm->showGlazeView();
        _app.logger().logI(QStringLiteral("initState: Set Glaze view to full opacity after delay"), kUi);
    });
    start(initializeVideoAndRestore());

    _drawers->setDrawer(glaze::DrawerSide::Start, getListLevelsInstance());

    // From here on _focusFailsafeManager is set; the resume and emergency paths and the destructor
    // use it without a null test.
    startFocusFailsafe();
    // The handler captures this, so the destructor replaces it with an empty one.
    _app.uiNotificationService().setUiUpdateHandler([this](const CatalogueChange& change) { handleUIUpdate(change); });

    _emergencyResetTimer = _app.clock().createTimer(this);
    _emergencyResetTimer->setSingleShot(true);
    // A pause longer than the emergency window between two Back presses starts the count again
    // from zero.
    connect(_emergencyResetTimer.get(), &glaze::Timer::timeout, this, [this] { _emergencyBackPressCount = 0; });
    _imageCacheTimer = _app.clock().createTimer(this);
    connect(_imageCacheTimer.get(), &glaze::Timer::timeout, this, &MyHomePage::checkImageCache);

    // Start-up work waits until the constructor has returned and the event loop runs. The cache
    // timer is not single-shot, so it repeats from then on.
    afterFrame([this] {
        start(performDeferredInitialization());
        _app.clock().singleShot(kSelfTestDelayMs, this, [this] { keyResponsivenessSelfTest(); });
        _imageCacheTimer->start(kImageCacheCheckMs);
    });
    new CornerPixel(this);
    log.logI(QStringLiteral("MyHomePageState initState() END"), kInitTag);
}

MyHomePage::~MyHomePage()
{
    _app.logger().logI(QStringLiteral("MyHomePageState dispose() called - cleaning up Glaze UI"), kLifecycle);
    playback::stopPositionTracking(_app.playback());
    // The root view may already be gone when the screen is destroyed, hence the test that the
    // constructor does not make.
    if (QWidget* top = _app.context().rootView ? _app.context().rootView->window() : nullptr)
        top->removeEventFilter(this);
    // The notification service belongs to the app, so the handler must be removed before this
    // object goes away.
    _app.uiNotificationService().setUiUpdateHandler({});
    _focusFailsafeManager->stop();
    _lists.clear();
    // Reverse order of creation: the sheet state refers to the host, so it goes first.
    _bsState.reset();
    _sheetHost.reset();
    _drawers.reset();
    _app.logger().logI(QStringLiteral("MyHomePageState dispose() finished"), kLifecycle);
}

// Starts a task without waiting for it; the app's main scope holds it, so callers such as key
// handlers return at once.
void MyHomePage::start(QCoro::Task<> task)
{
    _app.startInMainScope(std::move(task));
}

void MyHomePage::afterFrame(std::function<void()> fn)
{
    // A queued call runs in a later turn of the event loop, and Qt discards it if this object is
    // destroyed first, so the functions passed in may capture this. guardSlot wraps them for calls
    // from the loop.
    QMetaObject::invokeMethod(this, _app.guardSlot(std::move(fn)), Qt::QueuedConnection);
}

bool MyHomePage::event(QEvent* event)
{
    // An exception in one of this screen's handlers (keys, paint, queued slots) goes to the report path instead of
    // unwinding through the event loop.
    try {
        return QWidget::event(event);
    } catch (...) {
        _app.onFrameworkError(glaze::describeException(std::current_exception()));
        return true;
    }
}

void MyHomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // These layers sit in no layout, so their size must follow the screen by hand. Those not open
    // at the moment are null and skipped.
    for (QWidget* layer : {_bodyWidget.data(), _multiViewAbsorber.data(), _mvTopKeyCapture.data(),
                           static_cast<QWidget*>(_multiViewOverlay.data())}) {
        if (layer)
            layer->setGeometry(rect());
    }
}

// --- Body -----------------------------------------------------------------------------------------------------

void MyHomePage::setBody(Body body, QWidget* widget)
{
    // The same widget again only changes the kind. Going on would treat it as the old body too and
    // delete the one just shown.
    if (_bodyWidget == widget) {
        _body = body;
        return;
    }
    QWidget* old = _bodyWidget;
    // The guide is kept and hidden for its next use; any other old body is deleted.
    const bool keepOld = old && (old == _guideInstance);
    _body = body;
    _bodyWidget = widget;
    widget->setParent(this);
    widget->setGeometry(rect());
    // To the bottom of the stack, so that indicator, drawers and sheet stay above the new body.
    widget->lower();
    // setParent hides a widget, so it needs showing again after the move.
    widget->show();
    if (old) {
        if (keepOld)
            old->hide();
        else
            old->deleteLater();
    }
    // Runs after _body is set and matches the drawers and the focus policy to the new kind.
    setFirstTimeLayout(body == Body::FirstTime);
    if (!_firstBuildLogged) {
        _firstBuildLogged = true;
        _app.logger().logI(QStringLiteral("MyHomePageState build() started (first time)"), kInitTag);
    }
}

void MyHomePage::setFirstTimeLayout(bool firstTime)
{
    // On the first-run screen the drawers are absent and the scaffold takes no focus.
    setFocusPolicy(firstTime ? Qt::NoFocus : Qt::StrongFocus);
    _drawers->setEdgeDragEnabled(!firstTime);
    if (firstTime) {
        // Closed before the drawers are taken away, so that no open panel loses its content.
        _drawers->close();
        _drawers->setDrawer(glaze::DrawerSide::Start, nullptr);
        _drawers->setDrawer(glaze::DrawerSide::End, nullptr);
    } else {
        // Only an empty side is filled: leaving the first-run screen brings both drawers back,
        // while other body changes leave the present drawers untouched.
        if (!_drawers->drawer(glaze::DrawerSide::Start))
            _drawers->setDrawer(glaze::DrawerSide::Start, getListLevelsInstance());
        if (!_drawers->drawer(glaze::DrawerSide::End))
            _drawers->setDrawer(glaze::DrawerSide::End, newRightDrawerView());
    }
}

QWidget* MyHomePage::displayVideo()
{
    if (NativeAppCommunication* naComm = _app.naCommModel())
        naComm->showGlazeView();
    // In video mode this is the current body; otherwise a new widget without a parent, which the
    // caller must hand to setBody. _body itself does not change here.
    return _body == Body::Video ? _bodyWidget.data() : new overlays::SubtitleDisplay(_app.subtitleModel());
}

void MyHomePage::refresh(bool allowFirstTimeReplace)
{
    // The first-run screen holds a form the user may be filling in, so a plain refresh leaves it.
    // A caller has to pass true to replace it.
    if (_body == Body::FirstTime && !allowFirstTimeReplace) {
        _app.logger().logI(QStringLiteral(
            "MyHomePageState refresh(): Currently on FirstTime, not auto-replacing with displayVideo()"));
        return;
    }
    QWidget* layer = displayVideo();
    // Here displayVideo returned the existing body, so there is no new widget to place; its
    // request to show the view has been made all the same.
    if (_body == Body::Video) {
        _app.logger().logD(QStringLiteral("MyHomePageState refresh(): body type unchanged"));
        return;
    }
    setBody(Body::Video, layer);
    afterFrame([this] { requestScaffoldFocus(); });
}

void MyHomePage::closeWindowsAndShowVideo()
{
    closeDrawers();
    closeBottomSheet();
    // The refresh is queued, so the closing calls above have returned before the body may change.
    afterFrame([this] { refresh(); });
}

ListLevels* MyHomePage::getListLevelsInstance()
{
    // Made on first use and then shared by the drawer, the catalogue updates and the Left
    // shortcut, so the browser keeps its state between openings.
    if (!_listLevelsInstance) {
        browse::BrowseServices services = browseServices(_app, *this);
        _listLevelsInstance = new ListLevels(_app.globals(), _app.clock(), std::move(services));
    }
    return _listLevelsInstance;
}

QWidget* MyHomePage::newRightDrawerView()
{
    return new menu::RightDrawerView(mainMenuServices(_app, *this));
}

bool MyHomePage::isLeftDrawerOpen() const
{
    return _drawers->isOpen(glaze::DrawerSide::Start);
}

bool MyHomePage::isEndDrawerOpen() const
{
    return _drawers->isOpen(glaze::DrawerSide::End);
}

bool MyHomePage::isBottomSheetOpen() const
{
    return _bsState->isOpen();
}

QWidget* MyHomePage::endDrawerWidget() const
{
    return _drawers->drawer(glaze::DrawerSide::End);
}

Guide* MyHomePage::guideInstance() const
{
    return _guideInstance;
}

MultiViewOverlay* MyHomePage::multiViewOverlay() const
{
    return _multiViewOverlay;
}

KeepAwakeController* MyHomePage::keepAwake() const
{
    return _keepAwake;
}

bool MyHomePage::canPop() const
{
    return _navigator->canPop();
}

// --- Start-up -------------------------------------------------------------------------------------------------

QCoro::Task<> MyHomePage::initializeVideoAndRestore()
{
    const bool restored = co_await playback::initializeVideoAndRestore(_app.playback());
    // Restored playback replaces even the first-run screen, where a plain refresh would stop.
    if (restored)
        refresh(true);
}

QCoro::Task<> MyHomePage::performDeferredInitialization()
{
    const Logger& log = _app.logger();
    try {
        log.logI(QStringLiteral("_performDeferredInitialization: START"), kInitTag);
        // With the experimental setting on, the guide is built ahead and hidden; setDisplayGuide
        // makes it later if the setting was off at this point.
        if (_app.globals().settings.experimental && !_guideInstance) {
            _guideInstance = new Guide(guideServices(_app, *this), this);
            _guideInstance->hide();
        }
        co_await _app.clock().sleep(kDeferredDelayMs);
        // withinScope ties the wait to the app's scope, so it does not outlast the window. The
        // registry has to be ready before hasSources asks it for entries.
        auto registering = glaze::withinScope(_app.scope(), _app.plexRegistry().ensureInitialized());
        co_await std::move(registering);
        Body chosen = Body::Video;
        if (!hasSources()) {
            NativeAppCommunication* naComm = _app.naCommModel();
            // With no sources, running playback still gets the video body; only an idle or absent
            // player leads to the first-run screen.
            if (naComm && naComm->isPlaying()) {
                log.logI(QStringLiteral("Content is playing, skipping FirstTime check even with empty providers."));
            } else {
                log.logI(QStringLiteral("No providers found, setting bodyWidget to FirstTime."));
                chosen = Body::FirstTime;
            }
        } else if (!_app.globals().pds.empty()) {
            // The App has started loading the sources: the channel lists show what is there so far and follow
            // the catalogue's changes.
            setBody(Body::Video, displayVideo());
            rebuildChannelLists();
        }
        _app.startup().ensureWebServerAutoStartScheduled();
        if (chosen == Body::FirstTime) {
            closeDrawers();
            setBody(Body::FirstTime, new onboarding::FirstTime(_app.sourceForms()));
        } else {
            // If the branch above has already set the video body, displayVideo returns that same
            // widget and setBody changes nothing.
            setBody(Body::Video, displayVideo());
        }
        afterFrame([this] {
            if (_body == Body::FirstTime) {
                // The first-run form needs the keys, so the screen gives up any focus it still
                // has; with another body it asks for focus.
                if (hasFocus())
                    clearFocus();
            } else {
                requestScaffoldFocus();
            }
        });
        _deferredDone = true;
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error during deferred initialization: ") + error + u'\n');
        _drawers->setDrawer(glaze::DrawerSide::Start, nullptr);
        setBody(Body::Error, initializationErrorText(error));
        _deferredDone = true;
    }
}

void MyHomePage::handleUIUpdate(const CatalogueChange& change)
{
    // The change is captured by copy, since the caller's reference may be gone when the queued
    // call runs. Whether the browser is open is also tested then, not at the time of the notice.
    afterFrame([this, change] {
        const bool browserShown = _listLevelsInstance && isLeftDrawerOpen();
        auto refreshBrowser = [this] {
            if (_listLevelsInstance)
                _listLevelsInstance->refreshDrawer();
        };
        switch (change.kind) {
            case CatalogueChange::Kind::channels:
                // Channel changes restart the channel lists even with the browser closed, because
                // the lists must follow the catalogue; the browser itself is refreshed only while
                // it can be seen.
                rebuildChannelLists();
                if (browserShown)
                    refreshBrowser();
                break;
            case CatalogueChange::Kind::vod:
            case CatalogueChange::Kind::loadStep:
                if (browserShown)
                    refreshBrowser();
                break;
            case CatalogueChange::Kind::guide:
                if (isGuideShown())
                    guideRebuild(change.wholeGuide);
                // A partial guide change touches just the guide; a whole new one also refreshes an
                // open browser.
                if (change.wholeGuide && browserShown)
                    refreshBrowser();
                break;
        }
    });
}

void MyHomePage::rebuildChannelLists()
{
    _lists.beginRebuild(_app.globals());
    // beginRebuild has started the work afresh. If a slice is already queued, it will carry on
    // with the new rebuild, so two chains never run side by side.
    if (!_listsSliceQueued)
        continueChannelLists();
}

void MyHomePage::continueChannelLists()
{
    // Cleared first: should the work finish below, the next rebuildChannelLists has to start a
    // chain of its own.
    _listsSliceQueued = false;
    // Slices until the time is up rather than one slice per turn: every turn waits for the rest of the loop's
    // work, and on a busy machine for a CPU, so a yield per slice made the whole lists come seconds later.
    const glaze::Clock& clock = _app.clock();
    const std::int64_t startedUs = clock.monotonicUs();
    // The time is checked after a step, so each turn makes at least one step of progress even if
    // that step alone takes longer than kListsSliceUs.
    do {
        if (_lists.continueRebuild(_app.globals()))
            return;
    } while (clock.monotonicUs() - startedUs < kListsSliceUs);
    _listsSliceQueued = true;
    // A zero delay lets waiting input and paint events run before the next slice.
    _app.clock().singleShot(0, this, [this] { continueChannelLists(); });
}

void MyHomePage::guideRebuild(bool all)
{
    if (!_app.globals().settings.experimental || !_guideInstance) {
        _app.logger().logI(
            QStringLiteral("MyHomePageState guideRebuild called, but guide not ready or experimental=false."));
        return;
    }
    _guideInstance->guideRebuild(all);
    _app.logger().logI(QStringLiteral("MyHomePageState guideRebuild(all: %1)")
                           .arg(all ? QStringLiteral("true") : QStringLiteral("false")));
}

// --- Keys -----------------------------------------------------------------------------------------------------

void MyHomePage::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event goes on to the parent widget.
    if (!dispatchKey(event))
        event->ignore();
}

// In multi-view mode the screen's own keys are off: focus that comes back to it (a closed sheet or drawer) goes on
// to the key layer, which hands every key to the overlay.
void MyHomePage::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (_isMultiViewMode && _mvTopKeyCapture)
        _mvTopKeyCapture->setFocus(Qt::OtherFocusReason);
}

bool MyHomePage::dispatchKey(QKeyEvent* event)
{
    // The key layer owns the keys in multi-view mode, so nothing is logged or handled here.
    if (_isMultiViewMode)
        return false;
    logKeyArrival(_app, *event);
    const bool down = isKeyDown(event);
    const bool back = glaze::isBackKey(*event, this);
    if (down && back) {
        // Every Back press counts towards the emergency release before it does its normal work.
        handleEmergencyKeyPress();
        // An open sheet is closed directly; otherwise onWillPop decides what Back closes or opens.
        if (isBottomSheetOpen())
            closeBottomSheet();
        else
            start(askToPop(this));
        return true;
    }
    // Tested before the sheet and drawer check, so full screen can be switched with either of them
    // open.
    if (down && event->key() == Qt::Key_F11) {
        if (NativeAppCommunication* naComm = _app.naCommModel())
            naComm->toggleFullscreen();
        return true;
    }
    // The arrows and play/pause belong to the bare screen; with something open they are left
    // unhandled here.
    if (isBottomSheetOpen() || drawersOpen())
        return false;
    if (!down)
        return false;
    return runScreenKey(event->key());
}

bool MyHomePage::runScreenKey(int key)
{
    // Space plays or pauses as an OK key does.
    if (key == Qt::Key_Space || glaze::isActivateKey(key)) {
        start(playPause());
        return true;
    }
    static constexpr std::array<KeyAction, 3> kKeys{{
        {Qt::Key_Left,
         [](MyHomePage& page) {
             page.start(page.handleLeftArrow());
         }},
        {Qt::Key_Right,
         [](MyHomePage& page) {
             page.handleRightArrow();
         }},
        {Qt::Key_Down,
         [](MyHomePage& page) {
             page.handleDownArrow();
         }},
    }};
    for (const KeyAction& action : kKeys) {
        if (action.key == key) {
            action.run(*this);
            return true;
        }
    }
    return false;
}

void MyHomePage::handleEmergencyKeyPress()
{
    ++_emergencyBackPressCount;
    _app.logger().logI(QStringLiteral("EMERGENCY: Back key press count: %1").arg(_emergencyBackPressCount));
    // Each press short of the limit restarts the timer, so the window is measured from the last
    // press and not from the first. The press that reaches kEmergencyPresses releases the focus
    // and sets the count back to 0.
    if (_emergencyBackPressCount < kEmergencyPresses) {
        _emergencyResetTimer->start(kEmergencyWindowMs);
        return;
    }
    emergencyReleaseFocus();
    _emergencyBackPressCount = 0;
    _emergencyResetTimer->stop();
}

void MyHomePage::emergencyReleaseFocus()
{
    const Logger& log = _app.logger();
    try {
        log.logI(QStringLiteral("EMERGENCY: Releasing all focus to restore system keyboard handling"));
        // The focus may sit in a child or another widget of the window, so it is cleared there as
        // well as on the screen itself.
        if (QWidget* top = window(); top && top->focusWidget())
            top->focusWidget()->clearFocus();
        clearFocus();
        if (isBottomSheetOpen())
            closeBottomSheet();
        if (isLeftDrawerOpen())
            _navigator->pop();
        if (isEndDrawerOpen())
            _navigator->pop();
        // The failsafe would ask for focus again at once, so it rests for kFailsafeRestartMs.
        _focusFailsafeManager->stop();
        util::showToastShort(log, QStringLiteral("Emergency: Released all focus - try using system keys now"));
        _app.clock().singleShot(kFailsafeRestartMs, this, [this] { _focusFailsafeManager->start(); });
    } catch (...) {
        log.logE(
            QStringLiteral("EMERGENCY: Error releasing focus: ") + glaze::describeException(std::current_exception()),
            kFocus);
    }
}

QCoro::Task<> MyHomePage::playPause()
{
    const std::optional<bool> wasPlaying = co_await playback::togglePlayPause(_app.playback());
    // No value means there was no play state to act on, so the sheet stays as it is.
    if (!wasPlaying)
        co_return;
    // The value is the state before the toggle: true means playback has just been paused, and the
    // sheet opens after a short delay; false means it now plays, and an open sheet is closed.
    if (*wasPlaying) {
        _app.clock().singleShot(kSheetAfterPauseMs, this, [this] { openBottomSheet(true, false, true); });
    } else if (isBottomSheetOpen()) {
        closeBottomSheet();
    }
}

QCoro::Task<> MyHomePage::handleLeftArrow()
{
    const Logger& log = _app.logger();
    if (_body == Body::FirstTime) {
        log.logI(QStringLiteral("handleLeftArrow: FirstTime active, ignoring drawer navigation."));
        co_return;
    }
    Globals& globals = _app.globals();
    // These are copies, so the values tested and logged below stay the same whatever changes in
    // the globals.
    const std::optional<ListType> type = globals.lastListType;
    const QString source = globals.currentProviderName;
    const QString category = globals.currentCategoryIndex;
    // Comparing an empty optional with a value is false, so with no last list type this falls
    // through to the drawer or guide, as it does with an empty source or category.
    if ((type == ListType::Movies || type == ListType::Series) && !source.isEmpty() && !category.isEmpty()) {
        std::optional<browse::GridStreams::Config> config = browse::GridStreams::lastBrowsed(globals);
        if (!config) {
            log.logI(
                QStringLiteral("handleLeftArrow: VOD/Series context found, but data not available in globals.p. "
                               "Falling back to ListLevels/Guide."));
        } else {
            log.logI(
                QStringLiteral("handleLeftArrow: Direct navigation to GridStreams for %1 - Provider: %2, Category: %3")
                    .arg(listTypeText(type), source, category));
            // Drawers and sheet go first, and the delay gives them time to close before the page
            // is pushed.
            closeDrawers();
            closeBottomSheet();
            co_await _app.clock().sleep(kLeftArrowDelayMs);
            auto* grid =
                new browse::GridStreams(globals, _app.clock(), getListLevelsInstance()->services(), std::move(*config));
            auto browsing =
                glaze::withinScope(_app.scope(), _navigator->pushPage(grid, QStringLiteral("/grid_streams")));
            // The task waits here for as long as the grid page is open. A true result means the
            // user wants to go one level up, so the browser or guide opens.
            const QVariant result = co_await std::move(browsing);
            if (result.toBool()) {
                log.logI(QStringLiteral("GridStreams popped (opened via shortcut). Triggering ListLevels open."));
                openDrawerOrGuide();
            } else {
                log.logI(QStringLiteral("GridStreams popped with result: ") + result.toString());
            }
            co_return;
        }
    }
    openDrawerOrGuide();
}

void MyHomePage::openDrawerOrGuide()
{
    if (NativeAppCommunication* naComm = _app.naCommModel())
        naComm->showGlazeView();
    // A full-size sheet stays and stops the action; a small one is closed and the action goes on.
    if (isBottomSheetOpen() && _bsState->isFullSize())
        return;
    closeBottomSheet();
    if (isEndDrawerOpen())
        return;
    setDisplayGuide();
    // A shown guide is rebuilt once the delay is over, and only if there are programmes to put in
    // it.
    if (isGuideShown() && !_app.globals().p.epgProgs.empty()) {
        _app.clock().singleShot(kGuideRebuildDelayMs, this, [this] {
            guideRebuild(true);
            _app.logger().logI(QStringLiteral("handleLeftArrow: Triggered guide rebuild with EPG data"));
        });
    }
}

void MyHomePage::setDisplayGuide()
{
    // Pages and dialogs would lie over the guide or drawer, so they are popped first.
    popAll();
    if (_app.globals().settings.experimental) {
        const QSize screen = size();
        // The small video gets 30 percent of the screen plus fixed margins: at 1920 x 1080 the
        // width is 576 + 40 = 616 and the height 324 + 33 = 357.
        const int width = static_cast<int>(std::floor(0.3 * screen.width() + 10 + 30));
        const int height = static_cast<int>(std::floor(0.3 * screen.height() + 33));
        if (NativeAppCommunication* naComm = _app.naCommModel())
            naComm->resizeVLCSmall(width, height, screen.height());
        if (!_guideInstance)
            _guideInstance = new Guide(guideServices(_app, *this), this);
        // The guide becomes the body and setBody deletes the video layer; displayVideo makes a new
        // one when it is needed again.
        if (_body != Body::Guide)
            setBody(Body::Guide, _guideInstance);
        return;
    }
    if (!isLeftDrawerOpen())
        _drawers->open(glaze::DrawerSide::Start);
}

void MyHomePage::handleRightArrow()
{
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("[handleRightArrow] START"));
    if (_body == Body::FirstTime) {
        log.logI(QStringLiteral("[handleRightArrow] Aborted: FirstTime active."));
        return;
    }
    // dispatchKey has already ruled out open drawers; the checks here make the method hold for
    // direct calls too.
    if (isLeftDrawerOpen()) {
        log.logI(QStringLiteral("[handleRightArrow] Aborted: Left drawer is open."));
        return;
    }
    if (isEndDrawerOpen()) {
        log.logI(QStringLiteral("[handleRightArrow] Aborted: End drawer already open."));
        return;
    }
    log.logI(QStringLiteral("[handleRightArrow] Opening end drawer..."));
    if (NativeAppCommunication* naComm = _app.naCommModel())
        naComm->showGlazeView();
    // A new menu is made for every opening, so it shows the current state rather than that of the
    // last time.
    _drawers->setDrawer(glaze::DrawerSide::End, newRightDrawerView());
    _drawers->open(glaze::DrawerSide::End);
}

void MyHomePage::setEndDrawerWidget(QWidget* view)
{
    // Popped before the new view is set, so that no page stays above the drawer. When Back closes
    // the drawer, onWillPop puts the normal menu back.
    popAll();
    _drawers->setDrawer(glaze::DrawerSide::End, view);
    _drawers->open(glaze::DrawerSide::End);
}

void MyHomePage::handleDownArrow()
{
    const Logger& log = _app.logger();
    if (_body == Body::FirstTime || drawersOpen()) {
        log.logI(QStringLiteral("handleDownArrow: ignored (first-run screen or a drawer open)"));
        return;
    }
    // A full-size sheet is already what Down asks for; a small one is closed and opened anew.
    if (!(isBottomSheetOpen() && _bsState->isFullSize())) {
        closeBottomSheet();
        popAll();
        openBottomSheet(true, true);
    }
    log.logI(QStringLiteral("down"));
}

void MyHomePage::openBottomSheet(bool fullSize, bool fromUserInteraction, bool openedDueToPause)
{
    Q_UNUSED(fromUserInteraction)
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("openBottomSheet(fullSize: %1)")
                 .arg(fullSize ? QStringLiteral("true") : QStringLiteral("false")));
    // The guide uses the whole screen, so no sheet opens over it.
    if (isGuideShown())
        return;
    // Closed through the sheet state, not through closeBottomSheet, which would move the focus to
    // the screen just before the new sheet opens.
    if (isBottomSheetOpen())
        _bsState->close();
    const Globals& globals = _app.globals();
    bool full = fullSize;
    // Down during a film asks for full size but gets the small sheet; with a live stream or no
    // address playing, the request stands.
    if (fullSize && !globals.currentUrl.isEmpty() && !globals.currentLiveStream) {
        log.logI(QStringLiteral("--- openBottomSheet: Media is VOD (not Live TV), showing VOD bottom sheet UI ---"));
        full = false;
    }
    _bsState->setFullSize(full);
    // The sheet keeps its selection itself: nothing to start from, no focus changes to follow.
    QWidget* content = _bsState->buildBottomSheet(
        full, -1, -1, overlays::SheetSection::Unset, {}, [this] { closeBottomSheet(); }, openedDueToPause);
    glaze::BottomSheetOptions options;
    options.minHeight = 200;
    _bsState->setBsController(_sheetHost->show(content, options));
    // Only the small sheet closes by itself; the full one stays until something closes it.
    if (!full)
        _bsState->setupCloseTimer([this] { closeBottomSheet(); });
}

void MyHomePage::closeBottomSheet()
{
    // May be called with no sheet open: it then does nothing and leaves the focus where it is.
    if (!isBottomSheetOpen()) {
        _app.logger().logD(QStringLiteral("MyHomePage closeBottomSheet: Bottom sheet already closed."));
        return;
    }
    _bsState->close();
    requestScaffoldFocus();
}

void MyHomePage::popAll()
{
    _navigator->popAll();
}

void MyHomePage::closeDrawers()
{
    _drawers->close();
}

void MyHomePage::returnToMain()
{
    _navigator->pop();
    // The last source may have been removed on the page just left, and an app without sources has
    // only the first-run form to offer.
    if (!hasSources())
        openFirstTime();
}

// A linked Plex server is a source of its own: its rows are in the browser.
bool MyHomePage::hasSources() const
{
    return !_app.globals().pds.empty() || !_app.plexRegistry().entries().empty();
}

void MyHomePage::openFirstTime()
{
    if (NativeAppCommunication* naComm = _app.naCommModel())
        naComm->showGlazeView();
    // Here the form is a page over the body, so _body keeps its value and canPop is true, unlike
    // at start-up, where the form is the body itself.
    _navigator->pushPageRoute(new onboarding::FirstTime(_app.sourceForms()), QStringLiteral("FirstTime"));
}

bool MyHomePage::canHandleGlobalGestures() const
{
    // Global gestures need the bare screen: anything open, a page on the stack or a special mode
    // turns them off.
    return _body != Body::FirstTime && !_isMultiViewMode && !_escapePromptOpen && !isBottomSheetOpen() &&
           !isGuideShown() && !drawersOpen() && !canPop();
}

void MyHomePage::setGuideEscapeFlag(bool value)
{
    _guideEscapeFlag = value;
    _app.logger().logI(QStringLiteral("MyHomePageState: guideEscapeFlag set to %1")
                           .arg(value ? QStringLiteral("true") : QStringLiteral("false")));
}

// Handles Back by closing the topmost thing, in the order left drawer, right drawer, sheet, guide.
// Every path answers false, so Back alone never ends the app; leaving goes through the exit
// dialog's own callback.
QCoro::Task<bool> MyHomePage::onWillPop()
{
    const Logger& log = _app.logger();
    log.logNav(QStringLiteral("MyHomePage _onWillPop: START"));
    if (isLeftDrawerOpen()) {
        _navigator->pop();
        requestScaffoldFocus();
        co_return false;
    }
    if (isEndDrawerOpen()) {
        _navigator->pop();
        requestScaffoldFocus();
        // setEndDrawerWidget may have put another view in this drawer, so a new main menu replaces
        // it for the next opening.
        _drawers->setDrawer(glaze::DrawerSide::End, newRightDrawerView());
        co_return false;
    }
    if (isBottomSheetOpen()) {
        closeBottomSheet();
        co_return false;
    }
    if (_guideEscapeFlag || isGuideShown()) {
        log.logNav(QStringLiteral("MyHomePage _onWillPop: Guide escape flag (%1) set or guide shown. Resetting flag. "
                                  "Returning false.")
                       .arg(_guideEscapeFlag ? QStringLiteral("true") : QStringLiteral("false")));
        // The flag is good for one Back press: it is used up here, and the next press goes on to
        // the steps below if the guide is no longer shown.
        if (_guideEscapeFlag)
            setGuideEscapeFlag(false);
        co_return false;
    }
    // The preference is off by default, and Back then opens the browser drawer instead of asking.
    if (_app.globals().prefs().getBool(kDoExitDialog, false)) {
        // Each Back press runs as its own task, so a second one can arrive while the first still
        // waits for an answer; it must not open a second dialog.
        if (_escapePromptOpen) {
            log.logNav(QStringLiteral("MyHomePage _onWillPop: Exit dialog already open. Returning false."));
            co_return false;
        }
        co_await showExitDialog();
        co_return false;
    }
    if (_body != Body::FirstTime && !isLeftDrawerOpen())
        _drawers->open(glaze::DrawerSide::Start);
    co_return false;
}

QCoro::Task<> MyHomePage::showExitDialog()
{
    const Logger& log = _app.logger();
    log.logNav(QStringLiteral("MyHomePage _onWillPop: No drawers/sheet/guide open. Showing exit dialog."));
    _escapePromptOpen = true;
    // The close callback is made before the route exists, so both share this cell, which is filled
    // once the dialog has been pushed. The QPointer turns null if the route goes away first.
    auto route = std::make_shared<QPointer<glaze::Route>>();
    auto close = [navigator = QPointer<glaze::Navigator>(_navigator), route](bool yes) {
        if (navigator && *route)
            navigator->removeRoute(*route, yes);
    };
    auto* dialog = new ImprovedExitDialog(log, close, [this] { _app.performAppExit(); });
    *route = _navigator->pushDialogRoute(dialog, glaze::DialogOptions{.barrierDismissible = false, .barrierColour = {}},
                                         QStringLiteral("ImprovedExitDialog"));
    // Gives the keyboard a starting point in the dialog, which cannot be dismissed by a click
    // beside it.
    dialog->button(0)->setFocus(Qt::OtherFocusReason);
    auto answering = glaze::withinScope(_app.scope(), glaze::Navigator::result(*route));
    const QVariant result = co_await std::move(answering);
    // Set for the whole wait: until here gestures are off and the UI counts as blocked, so the
    // failsafe can tell that the dialog should keep the focus.
    _escapePromptOpen = false;
    log.logNav(QStringLiteral("MyHomePage _onWillPop: Reset escapePromptOpen = false."));
    log.logNav(result.toBool() ? QStringLiteral("MyHomePage _onWillPop: Exit dialog confirmed Yes.")
                               : QStringLiteral("MyHomePage _onWillPop: Exit dialog confirmed No or dismissed."));
}

// --- Focus ----------------------------------------------------------------------------------------------------

void MyHomePage::requestScaffoldFocus()
{
    // The first-run form and the multi-view key layer need the keys for themselves, so callers may
    // ask for focus at any time without taking it from them.
    if (_body == Body::FirstTime || _isMultiViewMode || hasFocus())
        return;
    setFocus(Qt::OtherFocusReason);
}

bool MyHomePage::isUiCurrentlyBlocked() const
{
    // The focus failsafe and the recovery after a resume ask this to find out whether something
    // other than the screen may rightly hold the keys.
    return _body == Body::FirstTime || drawersOpen() || isBottomSheetOpen() || _escapePromptOpen;
}

void MyHomePage::dismissLoadingOnActivity()
{
    // Runs on each change of the playing or buffering state, to either value. Any body other than
    // the video one gives way, the first-run screen included; with the video body in place nothing
    // is created.
    QWidget* layer = displayVideo();
    if (_body == Body::Video)
        return;
    setBody(Body::Video, layer);
    displayVideo();
    _app.logger().logI(QStringLiteral("_dismissLoadingOnActivity: Media activity detected - switching to "
                                      "displayVideo() and setting full opacity"),
                       kUi);
}

}  // namespace korvid::shell
