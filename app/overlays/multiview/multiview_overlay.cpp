/*
 * Turns keys, panel clicks, timer ticks and stream announcements into changes of a small state
 * (tile list, active index, mode flags) and pushes that state to the child widgets. Keys come in
 * through the event filter on the focus node or through the global hook, and both paths end in
 * _handleKey. Changes to the tiles go to the host with a whenDone reply, and that reply updates
 * the mirror. redraw() carries the state to the screen and queues the repeated call to the host.
 * The code needs at least one tile and an active index inside the list, since it divides by the
 * count and indexes without a check.
 */
#include "app/overlays/multiview/multiview_overlay.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/overlays/multiview/multiview_control_panel.h"
#include "app/overlays/multiview/multiview_grid.h"
#include "app/overlays/multiview/multiview_rearrange_hint.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"

#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace korvid::overlays {

using multiview::NavDir;
using multiview::PanelActionType;

namespace {

std::optional<NavDir> arrowOf(int key)
{
    switch (key) {
        case Qt::Key_Left:
            return NavDir::Left;
        case Qt::Key_Right:
            return NavDir::Right;
        case Qt::Key_Up:
            return NavDir::Up;
        case Qt::Key_Down:
            return NavDir::Down;
        default:
            return std::nullopt;
    }
}

// The callbacks are optional, and calling an empty std::function would throw.
void send(const std::function<void()>& call)
{
    if (call)
        call();
}

}  // namespace

// Members are initialised in their declared order: _services first, because the timers come from
// its clock, and _focusNode before the three widgets that are its children. The list starts with
// the one primary tile.
MultiViewOverlay::MultiViewOverlay(MultiViewServices services, bool showPanelInitially, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _tiles{Tile{true}},
      _focusNode(new QWidget(this)),
      _grid(new multiview::MultiViewGrid(_focusNode)),
      _panel(
          new multiview::MultiViewControlPanel([this](PanelActionType type) { _handlePanelAction(type); }, _focusNode)),
      _hint(new multiview::MultiViewRearrangeHint(_focusNode)),
      _panelTimer(_services.clock->createTimer(this)),
      _selectPollTimer(_services.clock->createTimer(this))
{
    setObjectName(QStringLiteral("MultiViewOverlayLayer"));
    _focusNode->setObjectName(QStringLiteral("MultiViewOverlay"));
    _focusNode->setFocusPolicy(Qt::StrongFocus);
    _focusNode->installEventFilter(this);
    _panel->hide();
    _hint->hide();
    if (_services.globals)
        _services.globals->mvOverlayFocusNode = _focusNode;

    _panelTimer->setSingleShot(true);
    // Only the flag is cleared. _panelIndex stays, so the panel reopens on the button last chosen.
    connect(_panelTimer.get(), &glaze::Timer::timeout, this, [this] {
        _panelVisible = false;
        redraw();
    });
    if (showPanelInitially)
        _showPanel();

    const MultiViewSelection& selection = _services.selection;
    if (selection.mvAddedNotifier)
        _addedListener = selection.mvAddedNotifier->listen(this, [this](const QString& name) { _onMvAdded(name); });
    if (selection.mvReplacedNotifier)
        _replacedListener =
            selection.mvReplacedNotifier->listen(this, [this](const QString& name) { _onMvReplaced(name); });

    // Read before the poll starts, so that the first tick reports only a change made after this
    // point.
    _lastSelectMode = selectMode();
    connect(_selectPollTimer.get(), &glaze::Timer::timeout, this, &MultiViewOverlay::onSelectPoll);
    _selectPollTimer->start(kSelectPollMs);

    // Queued, so that the focus request runs from the event loop after the constructor has
    // returned and the creator has had a chance to insert and show the widget.
    QMetaObject::invokeMethod(
        this, [this] { _focusNode->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    // The hook outlives the overlay (it is not cleared on removal): it only reaches a living overlay.
    if (_services.globals)
        _services.globals->mvKeyHook = [self = QPointer<MultiViewOverlay>(this)](const QKeyEvent& event) {
            if (self)
                self->_handleGlobalKey(event);
        };
    redraw();
}

MultiViewOverlay::~MultiViewOverlay()
{
    _panelTimer->stop();
    _selectPollTimer->stop();
    // The pointer is cleared only while it still names this overlay's node; a node registered
    // since by another overlay stays in place.
    if (_services.globals && _services.globals->mvOverlayFocusNode == _focusNode)
        _services.globals->mvOverlayFocusNode = nullptr;
    const MultiViewSelection& selection = _services.selection;
    if (selection.mvAddedNotifier)
        selection.mvAddedNotifier->cancel(_addedListener);
    if (selection.mvReplacedNotifier)
        selection.mvReplacedNotifier->cancel(_replacedListener);
}

bool MultiViewOverlay::selectMode() const
{
    return _services.selection.mvSelectMode && *_services.selection.mvSelectMode;
}

// --- Keys -----------------------------------------------------------------------------------------------------

void MultiViewOverlay::_handleGlobalKey(const QKeyEvent& event)
{
    _handleKey(_focusNode, event);
}

bool MultiViewOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key press from the focus node itself; a key that _handleKey
    // declines takes its normal course.
    if (watched == _focusNode && event->type() == QEvent::KeyPress)
        return _handleKey(_focusNode, static_cast<const QKeyEvent&>(*event));
    return QWidget::eventFilter(watched, event);
}

// The modes are asked in a fixed order: open panel, rearranging, full-screen preview, plain grid.
// The first one that uses the key returns, so moving a block changes which mode wins when two are
// on.
bool MultiViewOverlay::_handleKey(QWidget* node, const QKeyEvent& event)
{
    // Only key-down counts: holding a key acts once.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const int key = event.key();
    const bool select = glaze::isActivateKey(key);
    const bool back = glaze::isBackKey(event, node);
    const std::optional<NavDir> arrow = arrowOf(key);
    const int n = tileCount();

    if (_panelVisible) {
        if (key == Qt::Key_Left || key == Qt::Key_Right || select) {
            // Adding the count first keeps the index from going negative: with six buttons, Left
            // from 0 gives (0 + 6 - 1) % 6 = 5.
            if (key == Qt::Key_Left)
                _panelIndex = (_panelIndex + multiview::kPanelActionCount - 1) % multiview::kPanelActionCount;
            else if (key == Qt::Key_Right)
                _panelIndex = (_panelIndex + 1) % multiview::kPanelActionCount;
            else
                _handlePanelAction(multiview::kPanelActions[static_cast<std::size_t>(_panelIndex)].type);
            // The action may just have hidden the panel, so _keepPanelAlive restarts the timer
            // only if it is still open.
            _keepPanelAlive();
            redraw();
            return true;
        }
        if (back) {
            _hidePanel();
            return true;
        }
        // Up, Down and other keys stop here, so they cannot move the active tile beneath an open
        // panel.
        return false;
    }

    if (_rearrangeMode) {
        if (arrow) {
            // Only the target moves; the tiles keep their places until the move is confirmed.
            // Where there is no neighbour the target stays, but the key still counts as handled.
            _rearrangeTarget = multiview::neighborIndex(n, _rearrangeTarget, *arrow);
            redraw();
            return true;
        }
        if (select || back) {
            // Select commits the move and back cancels it, both through the same call.
            _exitRearrange(select);
            return true;
        }
    }

    // Only back is special in the preview. Other keys go on to the grid handling below, so Left
    // and Right still switch the active tile.
    if (_fullscreenPreview && back) {
        // The host lays the grid out again; the frames come back once it has.
        if (_services.host.mvExitFullscreen)
            _services.host.mvExitFullscreen(whenDone([this] {
                _fullscreenPreview = false;
                redraw();
            }));
        return true;
    }

    // Left and Right follow the index order and wrap, regardless of rows: with three tiles, Left
    // from 0 gives (0 + 3 - 1) % 3 = 2. With one tile the index comes out unchanged and
    // _switchActive does nothing.
    if (key == Qt::Key_Left) {
        _switchActive((_activeIndex + n - 1) % n);
        return true;
    }
    if (key == Qt::Key_Right) {
        _switchActive((_activeIndex + 1) % n);
        return true;
    }
    if (select) {
        _togglePlayPauseOnActive();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        _handleUpDown(*arrow);
        return true;
    }
    if (back) {
        // The dialog is awaited in a coroutine, so the key is reported as handled before there is
        // an answer.
        glaze::startGuarded(_confirmExitMultiview(), {});
        return true;
    }
    return false;
}

void MultiViewOverlay::_handleUpDown(NavDir dir)
{
    const int n = tileCount();
    // The panel opens where no tile lies further in that direction. With three tiles, Down from 0
    // goes to tile 1, while Down from 2 opens the panel; with one or two tiles, both keys open it.
    if ((dir == NavDir::Up && multiview::isInTopRow(n, _activeIndex)) ||
        (dir == NavDir::Down && multiview::isInBottomRow(n, _activeIndex))) {
        _showPanel();
        return;
    }
    _switchActive(multiview::neighborIndex(n, _activeIndex, dir));
}

void MultiViewOverlay::_switchActive(int index)
{
    // An unchanged index ends here, so the host hears only of real switches.
    if (index < 0 || index >= tileCount() || index == _activeIndex)
        return;
    _activeIndex = index;
    redraw();
    if (_services.host.mvSetActiveIndex)
        _services.host.mvSetActiveIndex(index);
}

// --- Actions --------------------------------------------------------------------------------------------------

void MultiViewOverlay::_handlePanelAction(PanelActionType type)
{
    // Clicks and the select key both end here. The keyboard can land on a button whose action
    // cannot run, so the conditions are tested again in the cases below.
    const int n = tileCount();
    switch (type) {
        case PanelActionType::Add:
            if (n >= multiview::kMaxTiles) {
                toast(QStringLiteral("Max 4 tiles"));
                return;
            }
            // Armed before the callback, so that whatever it opens finds the selection already
            // set.
            armSelection(false);
            send(_services.handleLeftArrow);
            _hidePanel();
            return;
        case PanelActionType::Replace:
            armSelection(true);
            send(_services.handleLeftArrow);
            _hidePanel();
            return;
        case PanelActionType::Remove:
            if (n <= 1)
                return;
            if (_tiles[static_cast<std::size_t>(_activeIndex)].isPrimary) {
                toast(QStringLiteral("Cannot remove primary tile. Use Replace."));
                return;
            }
            _hidePanel();
            // The index is captured at the request, because the active tile may change before the
            // host answers.
            if (_services.host.mvRemoveActive)
                _services.host.mvRemoveActive(whenDone([this, removed = _activeIndex] { removeTile(removed); }));
            return;
        case PanelActionType::Rearrange:
            if (n >= 2)
                _enterRearrange();
            return;
        case PanelActionType::Fullscreen:
            _enterFullscreenPreview();
            return;
        case PanelActionType::Info:
            _showActiveWindowInfo();
            return;
    }
}

// redraw() does not read these flags but _lastSelectMode, so the frames disappear at the next poll
// tick rather than here.
void MultiViewOverlay::armSelection(bool replace)
{
    const MultiViewSelection& selection = _services.selection;
    if (selection.mvSelectMode)
        *selection.mvSelectMode = true;
    if (selection.mvSelectReplace)
        *selection.mvSelectReplace = replace;
}

void MultiViewOverlay::_enterRearrange()
{
    _rearrangeMode = true;
    // Starting on the active tile means that confirming without an arrow key changes nothing, as
    // _exitRearrange then finds both indexes equal.
    _rearrangeTarget = _activeIndex;
    _hidePanel();
}

void MultiViewOverlay::_exitRearrange(bool commit)
{
    if (!_rearrangeMode)
        return;
    const int from = _activeIndex;
    const int to = _rearrangeTarget;
    const bool move = commit && to != from;
    // The mode ends at once, whatever the host answers; until the reply, the frame is back on the
    // old active position.
    _rearrangeMode = false;
    redraw();
    if (!move || !_services.host.mvSwapTiles)
        return;
    // The host moves the active tile with its stream; the mirror follows once it has.
    _services.host.mvSwapTiles(from, to, whenDone([this, from, to] {
                                   // Tiles may have gone while the swap was pending. For a swap of
                                   // 0 and 3 with three tiles left, 3 >= 3 drops the reply.
                                   if (std::max(from, to) >= tileCount())
                                       return;
                                   std::swap(_tiles[static_cast<std::size_t>(from)],
                                             _tiles[static_cast<std::size_t>(to)]);
                                   // The active tile is the one that moved, so the index goes with
                                   // it and the same stream stays framed.
                                   _activeIndex = to;
                                   redraw();
                               }));
}

void MultiViewOverlay::removeTile(int index)
{
    if (index >= tileCount())
        return;
    _tiles.erase(_tiles.begin() + index);
    // Removing tile 2 makes tile 1 active; removing tile 0 leaves 0, now held by the tile that
    // followed.
    _activeIndex = std::max(index - 1, 0);
    redraw();
    // The host keeps the removed tile's place active; the frame (and the sound) go to the one before it.
    if (_services.host.mvSetActiveIndex)
        _services.host.mvSetActiveIndex(_activeIndex);
}

void MultiViewOverlay::_enterFullscreenPreview()
{
    _hidePanel();
    // The frames hide once the host shows the active tile alone.
    if (_services.host.mvEnterFullscreen)
        _services.host.mvEnterFullscreen(whenDone([this] {
            _fullscreenPreview = true;
            redraw();
        }));
}

void MultiViewOverlay::_togglePlayPauseOnActive()
{
    if (_services.host.mvTogglePlayPause)
        _services.host.mvTogglePlayPause(whenDone([this] { toast(QStringLiteral("Play/Pause on active tile")); }));
}

void MultiViewOverlay::_showActiveWindowInfo()
{
    _hidePanel();
    // Armed as for Replace, so a stream chosen from here is meant for the active tile, not for a
    // new one.
    armSelection(true);
    send(_services.openBottomSheet);
}

QCoro::Task<> MultiViewOverlay::_confirmExitMultiview()
{
    // Another back press while the dialog is awaited ends here, which keeps it to one dialog at a
    // time.
    if (_exitDialogOpen)
        co_return;
    _exitDialogOpen = true;
    // Taken before the wait, because the overlay may be destroyed while the dialog is open. After
    // co_await no member may be touched until the watch has been asked.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    auto* box = new widgets::AlertBox(QStringLiteral("Exit Multi-View?"),
                                      QStringLiteral("You have multiple videos playing. Exit multi-view mode?"),
                                      nullptr, {{QStringLiteral("Cancel"), false}, {QStringLiteral("Exit"), true}}, 0);
    box->setObjectName(QStringLiteral("MultiViewExitDialog"));
    const QVariant answer = co_await widgets::showAlertBox(this, box, false);
    if (lifetime.ended())
        co_return;
    _exitDialogOpen = false;
    // An invalid QVariant also converts to false, so a missing answer counts as Cancel.
    if (!answer.toBool())
        co_return;
    if (_services.host.mvExitFullscreen)
        _services.host.mvExitFullscreen({});
    // The main screen owns the exit: it tells the host to leave multi-view, once, and removes this overlay, so
    // nothing of it is touched afterwards.
    send(_services.disableMultiViewMode);
}

void MultiViewOverlay::_onMvAdded(const QString& name)
{
    if (name.isEmpty())
        return;
    // The name is cleared before the limit is tested, so it is used up even when the list is full.
    if (_services.selection.mvAdded)
        _services.selection.mvAdded->clear();
    if (tileCount() >= multiview::kMaxTiles)
        return;
    _tiles.push_back(Tile{false});
    redraw();
}

void MultiViewOverlay::_onMvReplaced(const QString& name)
{
    if (name.isEmpty())
        return;
    if (_services.selection.mvReplaced)
        _services.selection.mvReplaced->clear();
    // The new stream inherits the primary mark of the place it takes, so replacing the primary
    // stream still leaves a primary tile.
    _tiles[static_cast<std::size_t>(_activeIndex)] = Tile{_tiles[static_cast<std::size_t>(_activeIndex)].isPrimary};
    redraw();
}

// --- Panel and drawing ----------------------------------------------------------------------------------------

void MultiViewOverlay::_showPanel()
{
    _panelVisible = true;
    _panelTimer->start(kPanelTimeoutMs);
    redraw();
}

// This redraws even if the panel was already hidden; _enterRearrange relies on that to bring its
// new mode to the screen.
void MultiViewOverlay::_hidePanel()
{
    _panelTimer->stop();
    _panelVisible = false;
    redraw();
}

void MultiViewOverlay::_keepPanelAlive()
{
    if (_panelVisible)
        _panelTimer->start(kPanelTimeoutMs);
}

void MultiViewOverlay::onSelectPoll()
{
    // The flag is changed from outside without a signal to this class, so a change is found by
    // comparing. An unchanged tick skips the redraw and with it the call to the host.
    const bool now = selectMode();
    if (now == _lastSelectMode)
        return;
    _lastSelectMode = now;
    redraw();
}

HostReply MultiViewOverlay::whenDone(std::function<void()> apply)
{
    // The QPointer turns null when the overlay is destroyed, so a late reply does nothing and
    // `apply` may capture a plain `this`. A refusal leaves the state as it was.
    return [self = QPointer<MultiViewOverlay>(this), apply = std::move(apply)](bool done) {
        if (self && done)
            apply();
    };
}

void MultiViewOverlay::toast(const QString& text) const
{
    if (_services.logger)
        util::showToastShort(*_services.logger, text);
}

void MultiViewOverlay::redraw()
{
    _grid->setPicture(
        {tileCount(), _activeIndex, _rearrangeMode, _rearrangeTarget, _fullscreenPreview, _lastSelectMode});
    _panel->setState(tileCount(), _tiles[static_cast<std::size_t>(_activeIndex)].isPrimary, _panelIndex);
    _panel->setVisible(_panelVisible);
    _hint->setVisible(_rearrangeMode);
    layoutParts();
    // One queued call covers all redraws made before it runs. Choosing Rearrange with the select
    // key redraws in _hidePanel and again in _handleKey, yet the host is called once.
    if (_announcePending || !_services.host.enableMultiView)
        return;
    // After the frame: the host answers a repeat by laying the tiles out again. Only the overlay's own redraws
    // count; the repaints the videos beneath cause would send it at their frame rate.
    _announcePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so that a redraw set off by the host's answer can queue a
            // new one.
            _announcePending = false;
            send(_services.host.enableMultiView);
        },
        Qt::QueuedConnection);
}

void MultiViewOverlay::layoutParts()
{
    _focusNode->setGeometry(rect());
    _grid->setGeometry(_focusNode->rect());
    // The size must be settled before centring: in a 1000 px wide overlay, a 600 px panel goes to
    // x = (1000 - 600) / 2 = 200.
    _panel->adjustSize();
    _panel->move((width() - _panel->width()) / 2, kPanelTop);
    _hint->adjustSize();
    _hint->move((width() - _hint->width()) / 2, height() - kHintBottom - _hint->height());
    // The grid covers the whole focus node, so the panel and the hint must be stacked above it.
    _panel->raise();
    _hint->raise();
}

void MultiViewOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A full redraw rather than layoutParts() alone, because the host must also lay out its tiles
    // for the new size.
    redraw();
}

}  // namespace korvid::overlays
