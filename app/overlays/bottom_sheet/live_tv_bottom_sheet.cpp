/*
 * Runs the form of the live sheet: it picks the channel, stacks the top band, reconnect strip,
 * history and action rows, and turns keys into focus moves and actions. Key events of controls and
 * cards pass through eventFilter(), which hands them to the handler for that control or row. Left
 * and Right on a card start a key repeat whose steps arrive in onRepeatStep() and end in
 * _handleRepeatedKey(). The selected indices live in the host's selection: updateSelection()
 * writes them and each repeat step reads them back. _stopKeyRepeat() resets the state of a held
 * key as one unit.
 */
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"

#include "app/catalogue/channel_lookup.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/util/toast.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/reconnect_strip.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::overlays {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The action row's box: the window's width, 85 high, in the theme's shade.
class ActionBox : public QWidget {
public:
    explicit ActionBox(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LiveTVActionBox"));
        setFixedHeight(85);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), glaze::Theme::of(this).colours().shade);
    }
};

}  // namespace

// _keyRepeat takes its clock from _services, and members are initialised in declaration order, so
// _services has to be declared first in the class.
LiveTVBottomSheetState::LiveTVBottomSheetState(LiveTVBottomSheet config, MyBottomSheet& host, QWidget* parent)
    : QWidget(parent),
      _config(std::move(config)),
      _host(&host),
      _services(host.services()),
      _selection(&host.selection()),
      _keyRepeat(new glaze::KeyRepeat(*_services.clock, {kRepeatDelayMs, kRepeatIntervalMs}, this))
{
    // The sheet's outer focus element: it never takes focus itself and sees the keys its controls leave.
    setObjectName(QStringLiteral("LiveTVBottomSheetRootFocus"));
    setFocusPolicy(Qt::NoFocus);
    // The channel is resolved once, here. Without one the sheet opens with no top band, and
    // wireControls() is not called.
    if (const std::optional<XChannelHistory> playing = resolveChannel()) {
        _channel = playing->channel;
        _channelSource = playing->providerName;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (_channel) {
        _top = new LiveTopSection(*_channel, _services, this);
        column->addWidget(_top);
        wireControls();
    }
    if (_services.bufferingIndicator) {
        _reconnectStrip = new ReconnectStrip(*_services.bufferingIndicator, _services.videoRetryIfAppropriate, this);
        column->addWidget(_reconnectStrip);
    }
    if (_config.fullSize && _services.globals->channelHistory.size() >= 2)
        column->addWidget(buildHistorySection());
    _actionBox = new ActionBox(this);
    auto* boxLayout = new QHBoxLayout(_actionBox);
    boxLayout->setContentsMargins(12, 6, 12, 6);
    _actionRow = buildActionCards();
    boxLayout->addWidget(_actionRow);
    column->addWidget(_actionBox);

    if (_config.openedDueToPause) {
        // Queued because the sheet is not yet visible while it is being constructed, so the check
        // below would fail. With this form as the context, the call is dropped if the form is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget* playPause = controlFocusNode(Control::PlayPause);
                if (!playPause || !playPause->isVisible())
                    return;
                playPause->setFocus(Qt::OtherFocusReason);
                updateSelection(-1, SheetSection::NoCard);
                _services.globals->logger().logI(
                    QStringLiteral("[LiveTV BottomSheet] Focused on play/pause button due to pause action"));
            },
            Qt::QueuedConnection);
    }
}

LiveTVBottomSheetState::~LiveTVBottomSheetState()
{
    // Ends the repeat while the members its steps use still exist.
    _stopKeyRepeat();
}

QWidget* LiveTVBottomSheetState::controlFocusNode(Control control) const
{
    return _controlNodes[static_cast<size_t>(control)];
}

// Prefers the live stream now playing, looked up by provider and stream id. If nothing live is
// playing or the lookup fails, the last history entry is used; with an empty history there is no
// channel.
std::optional<XChannelHistory> LiveTVBottomSheetState::resolveChannel() const
{
    const Globals& globals = *_services.globals;
    if (globals.currentStream && globals.currentStream->streamType == u"live") {
        if (auto found = getChannelFromStreamId(globals, globals.currentProviderName, globals.currentStream->streamId))
            return XChannelHistory{found->providerName, found->categoryId, 0, found->channel};
    }
    if (!globals.channelHistory.empty())
        return globals.channelHistory.back();
    return std::nullopt;
}

// NoCard has no row, and the history row is null when its section was not built, so callers must
// expect null.
CardRow* LiveTVBottomSheetState::rowOf(SheetSection section) const
{
    return section == SheetSection::History ? _historyRow : section == SheetSection::Actions ? _actionRow : nullptr;
}

// Changes the index of one section and passes the other's through unchanged: with history at 3 and
// actions at 1, selecting history card 4 stores 4 and 1. NoCard clears both to -1. The focus
// callback runs even when the host's selection is gone.
void LiveTVBottomSheetState::updateSelection(int index, SheetSection section)
{
    // The host's selection goes with the main screen, which may go before a sheet it showed.
    if (_selection) {
        if (section == SheetSection::History)
            _selection->set(SheetSection::History, index, _selection->actionIndex());
        else if (section == SheetSection::Actions)
            _selection->set(SheetSection::Actions, _selection->historyIndex(), index);
        else if (section == SheetSection::NoCard)
            _selection->set(SheetSection::NoCard, -1, -1);
    }
    if (_config.onFocusChanged)
        _config.onFocusChanged(index, section);
}

bool LiveTVBottomSheetState::eventFilter(QObject* watched, QEvent* event)
{
    const auto control = std::find(_controlNodes.begin(), _controlNodes.end(), watched);
    // Slots of absent controls are null, so a null watched object would match one of them; the
    // second test rules that out. The position found in the array is the LiveControl value.
    if (control != _controlNodes.end() && watched) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            return handleControlKey(static_cast<LiveControl>(control - _controlNodes.begin()),
                                    static_cast<QKeyEvent&>(*event));
        return QWidget::eventFilter(watched, event);
    }
    auto* card = qobject_cast<SheetCard*>(watched);
    if (!card)
        return QWidget::eventFilter(watched, event);
    // Returning true consumes the event. A key the handlers decline goes on to the card and, if
    // ignored there, up to keyPressEvent().
    switch (event->type()) {
        case QEvent::FocusIn:
            onCardFocused(*card);
            break;
        case QEvent::KeyPress: {
            auto& key = static_cast<QKeyEvent&>(*event);
            return card->row() == SheetSection::History ? handleHistoryKey(*card, key) : handleActionKey(*card, key);
        }
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            // Only the real key-up ends a repeat: the desktop's own release and press pairs are ignored.
            if ((key.key() == Qt::Key_Left || key.key() == Qt::Key_Right) && _keyRepeat->release(key))
                _stopKeyRepeat();
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Handles a key on a history card and returns whether it was used. Other keys' auto-repeats are
// declined, so holding the activate key launches a channel only once.
bool LiveTVBottomSheetState::handleHistoryKey(SheetCard& card, QKeyEvent& event)
{
    const int key = event.key();
    // The desktop's auto-repeat of an arrow would otherwise move focus behind the sheet's back.
    if (event.isAutoRepeat())
        return isArrow(key);
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        _startKeyRepeat(event, SheetSection::History);
        return true;
    }
    if (key == Qt::Key_Up) {
        // While an arrow is held and repeating, Up is swallowed without effect, so focus cannot
        // leave the row in the middle of a run.
        if (!_isKeyRepeating) {
            if (QWidget* menu = controlFocusNode(Control::Menu))
                menu->setFocus(Qt::OtherFocusReason);
            updateSelection(-1, SheetSection::NoCard);
        }
        return true;
    }
    if (glaze::isActivateKey(key)) {
        // Read before close(), which hands control to the onClose callback.
        const size_t index = static_cast<size_t>(card.index());
        close();
        if (index < _historyChannels.size())
            launchFromHistory(_historyChannels[index]);
        return true;
    }
    if (key == Qt::Key_Down && _actionRow->count() > 0) {
        if (!_isKeyRepeating) {
            // Keeps the column where it can: card 2 leads to action 2, but card 5 above four
            // actions leads to action 0.
            const int target = card.index() < _actionRow->count() ? card.index() : 0;
            updateSelection(target, SheetSection::Actions);
            focusCard(_actionRow, target);
        }
        return true;
    }
    if (glaze::isBackKey(event, &card)) {
        close();
        return true;
    }
    return false;
}

// Mirrors handleHistoryKey(), except that Up is declined when there is no history row to go to,
// and activating a card does not close the sheet here but leaves that to runAction().
bool LiveTVBottomSheetState::handleActionKey(SheetCard& card, QKeyEvent& event)
{
    const int key = event.key();
    if (event.isAutoRepeat())
        return isArrow(key);
    if (key == Qt::Key_Up && _historyRow && _historyRow->count() > 0) {
        if (!_isKeyRepeating) {
            const int target = card.index() < _historyRow->count() ? card.index() : 0;
            updateSelection(target, SheetSection::History);
            focusCard(_historyRow, target);
        }
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        _startKeyRepeat(event, SheetSection::Actions);
        return true;
    }
    if (glaze::isActivateKey(key)) {
        if (static_cast<size_t>(card.index()) < _actionCards.size())
            runAction(_actionCards[static_cast<size_t>(card.index())].action);
        return true;
    }
    if (glaze::isBackKey(event, &card)) {
        close();
        return true;
    }
    return false;
}

// Runs on each FocusIn of a card, whether the focus came from a key, the pointer or focusCard(),
// and so keeps the stored selection in line with the real focus. The card must belong to the
// history or the action row, as the row is used unchecked.
void LiveTVBottomSheetState::onCardFocused(SheetCard& card)
{
    if (_config.onFocusChanged)
        _config.onFocusChanged(card.index(), card.row());
    updateSelection(card.index(), card.row());
    CardRow* row = rowOf(card.row());
    if (_isKeyRepeating)
        row->jumpToCard(card.index());
    else
        row->scrollToCard(card.index());
}

// Does nothing if the row or the card is missing. The resulting FocusIn comes back through
// eventFilter() to onCardFocused().
void LiveTVBottomSheetState::focusCard(CardRow* row, int index)
{
    if (SheetCard* card = row ? row->card(index) : nullptr)
        card->setFocus(Qt::OtherFocusReason);
}

void LiveTVBottomSheetState::keyPressEvent(QKeyEvent* event)
{
    // Ignoring the event lets it travel on to the parent widget. Auto-repeats are left out so that
    // holding Space does not toggle playback over and over.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!_services.isPlaying || !_services.playPause)
        return;
    // Read before the toggle, which changes the answer. Resuming playback closes the sheet, while
    // pausing leaves it open.
    const bool wasPlaying = _services.isPlaying();
    _services.playPause();
    if (!wasPlaying)
        close();
}

void LiveTVBottomSheetState::hideEvent(QHideEvent* event)
{
    // A hidden form may never see the key-up, and the repeat would then keep running.
    _stopKeyRepeat();
    QWidget::hideEvent(event);
}

void LiveTVBottomSheetState::toast(const QString& text) const
{
    util::showToastShort(_services.globals->logger(), text);
}

void LiveTVBottomSheetState::start(QCoro::Task<> task)
{
    // The handler captures the logger and not this form, so a task that fails after the form has
    // gone can still report. The logger itself must outlive the task.
    const Logger* logger = &_services.globals->logger();
    glaze::startGuarded(std::move(task), [logger](const QString& text, std::exception_ptr) {
        logger->logI(QStringLiteral("[LiveTV BottomSheet] ") + maskCredentials(text));
    });
}

// Uses a copy of the callback, so the queued call does not depend on this form still being there.
// It is dropped if the host goes first.
void LiveTVBottomSheetState::openMultiView()
{
    close();
    // Right after the sheet has gone, on the sheet's host, which outlives this form.
    if (const std::function<void()> enable = _services.enableMultiViewMode; enable && _host)
        QMetaObject::invokeMethod(_host, enable, Qt::QueuedConnection);
}

void LiveTVBottomSheetState::close()
{
    // Runs a copy, so the function object stays alive even if the call replaces or destroys
    // _config. Callers such as handleHistoryKey() go on using the form afterwards, so onClose must
    // not delete it on the spot.
    if (const std::function<void()> onClose = _config.onClose)
        onClose();
}

void LiveTVBottomSheetState::_resetCloseTimer()
{
    if (_host && _host->isOpen())
        _host->resetCloseTimer(_config.onClose);
}

void LiveTVBottomSheetState::_startKeyRepeat(const QKeyEvent& event, SheetSection section)
{
    startRepeat(event, [this, section](int key) { _handleRepeatedKey(key, section); });
}

void LiveTVBottomSheetState::startRepeat(const QKeyEvent& event, std::function<void(int key)> step)
{
    // Clears the counters of an earlier run first; otherwise a new press would inherit its speed.
    _stopKeyRepeat();
    const int key = event.key();
    _keyRepeat->press(event, [this, key, step = std::move(step)] { onRepeatStep(key, step); });
}

void LiveTVBottomSheetState::_stopKeyRepeat()
{
    _keyRepeat->stop();
    _isKeyRepeating = false;
    _keyRepeatCount = 0;
    _firstRepeatStepDone = false;
}

// The first call is the press itself and moves with _isKeyRepeating still false, so the row
// scrolls. Later calls are repeats and make it jump.
void LiveTVBottomSheetState::onRepeatStep(int key, const std::function<void(int key)>& step)
{
    if (!_firstRepeatStepDone) {
        _firstRepeatStepDone = true;
        step(key);
        return;
    }
    _isKeyRepeating = true;
    // A sheet that is not full size moves once per press.
    if (!_config.fullSize) {
        _keyRepeat->stop();
        return;
    }
    // The count goes up after the step, so the first repeat still sees 0, as the press did.
    step(key);
    ++_keyRepeatCount;
}

void LiveTVBottomSheetState::_handleRepeatedKey(int key, SheetSection section)
{
    _resetCloseTimer();
    // Speeds up a long hold: counts 0 to 15 move one card, 16 to 30 two, and from 31 three. As the
    // first repeat sees count 0, the 17th is the first to move by two and the 32nd the first to
    // move by three.
    const int step = _keyRepeatCount <= 15 ? 1 : _keyRepeatCount <= 30 ? 2 : 3;
    CardRow* row = rowOf(section);
    const int n = row ? row->count() : 0;
    // An empty row must stop here, since std::clamp below needs an upper bound of at least 0.
    if (n == 0 || !_selection)
        return;
    int current = section == SheetSection::History ? _selection->historyIndex() : _selection->actionIndex();
    // With nothing selected the move starts from card 0, so a first Right lands on card 1.
    if (current == -1)
        current = 0;
    // The ends hold and do not wrap: in a row of 10, a step of 3 from card 8 stops at card 9.
    const int target = std::clamp(key == Qt::Key_Left ? current - step : current + step, 0, n - 1);
    // At an end nothing moves, yet the close timer has already been reset above, so holding the
    // key still counts as activity.
    if (target == current || !row->card(target))
        return;
    updateSelection(target, section);
    focusCard(row, target);
    if (_isKeyRepeating)
        row->jumpToCard(target);
    else
        row->scrollToCard(target);
}

}  // namespace korvid::overlays
