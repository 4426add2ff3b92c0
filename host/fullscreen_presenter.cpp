/*
 * Runs one window's overlay bar through full screen, driven by four window notifications and by
 * pointer positions. The calls are expected in the order will enter, did enter, will exit, did
 * exit; pointer moves count between the middle two. Three flags record whether the bar may be
 * shown, whether it is showing and whether a change is settling, and single-shot timers end the
 * settling time, hide the bar late and run the relayer hook.
 */
#include "host/fullscreen_presenter.h"

#include "host/custom_title_bar_view.h"
#include "host/host_window.h"
#include "host/native_shared/shared_utilities.h"

#include <QScreen>

namespace korvid::host {

FullscreenPresenter::FullscreenPresenter(HostWindow& window, CustomTitleBarView* titleBar, const glaze::Clock& clock,
                                         Hooks hooks)
    : _window(window),
      _titleBar(titleBar),
      _hooks(std::move(hooks)),
      _hideTimer(clock.createTimer(this)),
      _transitionTimer(clock.createTimer(this)),
      _relayerTimer(clock.createTimer(this))
{
    _hideTimer->setSingleShot(true);
    connect(_hideTimer.get(), &glaze::Timer::timeout, this, &FullscreenPresenter::hideToolbarForFullscreen);
    _transitionTimer->setSingleShot(true);
    connect(_transitionTimer.get(), &glaze::Timer::timeout, this, [this] { _isInTransition = false; });
    _relayerTimer->setSingleShot(true);
    connect(_relayerTimer.get(), &glaze::Timer::timeout, this, [this] {
        if (_hooks.relayer)
            _hooks.relayer();
    });
}

FullscreenPresenter::~FullscreenPresenter()
{
    // The bar was made with the window as parent, which may already have deleted it; the QPointer
    // is then null and the delete does nothing.
    delete _toolbar;
}

void FullscreenPresenter::windowWillEnterFullScreen()
{
    if (_titleBar)
        _titleBar->hide();
    // This flag is what permits showing and hiding the overlay; both methods return early without
    // it.
    _isToolbarHiddenInFullscreen = true;
    _isToolbarCurrentlyVisible = false;
    _isInTransition = false;
    SharedUtilities::logInfo(_window.isMainWindow()
                                 ? QStringLiteral("Hiding main window toolbar for fullscreen entry")
                                 : QStringLiteral("Hiding auxiliary window toolbar for fullscreen entry: ") +
                                       _window.identifier());
}

void FullscreenPresenter::windowDidEnterFullScreen()
{
    _relayerTimer->start(kRelayerDelayMs);
    _isTracking = true;
    SharedUtilities::logInfo(QStringLiteral("Setup mouse tracking view for fullscreen toolbar reveal"));
}

void FullscreenPresenter::handleMouseMovedInFullscreen(QPoint globalPosition)
{
    const QScreen* screen = _window.screen();
    if (!_isTracking || !screen || _isInTransition)
        return;
    // Measured from this screen's own top: a screen starting at y 1080 has its zone at 1080 to
    // 1159. There is no upper bound, so positions above the screen count as inside.
    const bool inZone = globalPosition.y() < screen->geometry().top() + kRevealZone;
    // Coming back into the zone cancels a pending hide. Outside it the timer is started just when
    // idle, so further movement does not postpone the hide and the delay runs from the first move
    // seen outside.
    if (inZone && !_isToolbarCurrentlyVisible)
        showToolbarForFullscreen();
    else if (inZone)
        _hideTimer->stop();
    else if (_isToolbarCurrentlyVisible && !_hideTimer->isActive())
        _hideTimer->start(kHideDelayMs);
}

void FullscreenPresenter::startTransition()
{
    _isInTransition = true;
    _transitionTimer->start(kTransitionMs);
}

void FullscreenPresenter::showToolbarForFullscreen()
{
    if (!_isToolbarHiddenInFullscreen || _isToolbarCurrentlyVisible || _isInTransition || !_hooks.makeToolbar)
        return;
    startTransition();
    _isToolbarCurrentlyVisible = true;
    // Clears away a bar that is still held, so that the new one does not leave it orphaned on the
    // window.
    delete _toolbar;
    const QScreen* screen = _window.screen();
    // Along the top of the screen's usable area, over the whole width of the full-screen window.
    const int top = screen ? screen->availableGeometry().top() - _window.geometry().top() : 0;
    _toolbar = _hooks.makeToolbar(&_window);
    _toolbar->setOverlayToolbar(true);
    // The offset is in window coordinates: a usable area starting at y 1105 over a window at 1080
    // gives 25. A negative result is raised to 0 so the bar is not cut off.
    _toolbar->setGeometry(0, std::max(top, 0), _window.width(), CustomTitleBarView::kHeight);
    _toolbar->show();
    _toolbar->raise();
}

void FullscreenPresenter::hideToolbarForFullscreen()
{
    if (!_isToolbarHiddenInFullscreen || !_isToolbarCurrentlyVisible)
        return;
    startTransition();
    _isToolbarCurrentlyVisible = false;
    _hideTimer->stop();
    // Hidden at once; freed once the click or timer that got here has returned.
    if (_toolbar) {
        _toolbar->hide();
        _toolbar->deleteLater();
    }
    // Dropped now, since deleteLater would leave the pointer set until the event loop runs.
    _toolbar.clear();
}

void FullscreenPresenter::windowWillExitFullScreen()
{
    // Pointer moves are ignored from here on; a visible bar stays until windowDidExitFullScreen
    // removes it.
    _isTracking = false;
    _hideTimer->stop();
    SharedUtilities::logInfo(QStringLiteral("Removed mouse tracking view for fullscreen"));
}

void FullscreenPresenter::windowDidExitFullScreen()
{
    // Must come before the flags are reset, because hiding returns early once
    // _isToolbarHiddenInFullscreen is false. The transition it starts is cancelled below.
    hideToolbarForFullscreen();
    if (_titleBar)
        _titleBar->show();
    if (_isToolbarHiddenInFullscreen && _window.isMainWindow())
        SharedUtilities::logInfo(QStringLiteral("Restored custom toolbar after fullscreen"));
    _isToolbarHiddenInFullscreen = false;
    _isToolbarCurrentlyVisible = false;
    _isInTransition = false;
    _hideTimer->stop();
    _transitionTimer->stop();
    _relayerTimer->stop();
}

}  // namespace korvid::host
