// The live sheet's two card rows: the recent channels and the action cards with what each card does.
#include "app/foundation/channel_history.h"
#include "app/foundation/favorite_channels.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/util/toast.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/plex_source_label.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/bottom_sheet/sheet_navigation.h"
#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "app/overlays/track_labels.h"
#include "app/widgets/get_cached_image.h"
#include "glaze/clock.h"

#include <QLayout>

#include <algorithm>
#include <stdexcept>

namespace korvid::overlays {

namespace {

constexpr int kHistoryCards = 50;
constexpr int kProgrammeTitleLength = 60;

// Exception texts can quote the address that failed, so each one this file logs or shows in a
// toast goes through maskCredentials first.
QString errorText(const std::exception& error)
{
    return maskCredentials(QString::fromUtf8(error.what()));
}

// The parameters are taken by value because the coroutine can outlive the sheet that started it;
// channel below refers into its own copy of entry. The logger is held by pointer and must live
// until the coroutine ends.
QCoro::Task<> launchChannel(LiveSheetServices live, const Logger* logger, XChannelHistory entry, QString plexProvider)
{
    const XChannel& channel = entry.channel;
    try {
        // A Plex channel goes through resumePlexChannel alone and does not fall back to
        // launchVideoChan. If that function is unset, started stays false and the failure toast
        // appears.
        if (isPlexChannel(channel)) {
            util::showToastShort(*logger, QStringLiteral("Loading %1…").arg(channel.name));
            // One co_await per statement: GCC 12 mishandles the temporaries of a co_await inside ?:.
            bool started = false;
            if (live.resumePlexChannel)
                started = co_await live.resumePlexChannel(channel, plexProvider);
            if (!started)
                util::showToastShort(*logger, QStringLiteral("Failed to start %1").arg(channel.name));
            co_return;
        }
        if (live.launchVideoChan)
            co_await live.launchVideoChan(entry.providerName, channel);
    } catch (const std::exception& error) {
        logger->logI(QStringLiteral("History launch failed: ") + errorText(error));
        util::showToastShort(*logger, QStringLiteral("Launch failed: ") + errorText(error));
    }
}

// Playing the channel again leaves timeshift on the way. When its source no longer holds it, leaving timeshift plays
// the live address it left; with neither, the archive would go on playing under "Returned to live TV", so it fails.
QCoro::Task<bool> goLive(LiveSheetServices live, QString source, XChannel channel)
{
    bool launched = false;
    if (live.launchVideoChan)
        launched = co_await live.launchVideoChan(source, channel);
    if (launched)
        co_return true;
    bool exited = false;
    if (live.exitTimeshiftMode)
        exited = co_await live.exitTimeshiftMode();
    // The exception ends up in timeshiftStep, which shows it as "Go live failed: ..." instead of
    // the success text.
    if (!exited)
        throw std::runtime_error("the channel could not be started again");
    co_return true;
}

}  // namespace

// Builds the row and _historyChannels side by side, so that the card at index i belongs to
// _historyChannels[i]. Anything that skips an entry has to skip it in both.
CardRow* LiveTVBottomSheetState::buildHistorySection()
{
    _historyFocusScheduled = false;
    _historyRow = new CardRow(*_services.clock, SheetCard::kHistoryHeight, this);
    _historyRow->setObjectName(QStringLiteral("LiveTVHistoryRow"));
    _historyChannels.clear();
    // Every entry but the channel playing now (the last), newest first.
    const Globals& globals = *_services.globals;
    const std::vector<XChannelHistory>& history = globals.channelHistory;
    // The size is made a signed int before 2 is taken off, since an unsigned size would wrap
    // round. Five entries give the indices 3, 2, 1, 0; a history of one or none starts below zero
    // and leaves the row empty.
    for (int i = static_cast<int>(history.size()) - 2; i >= 0 && _historyRow->count() < kHistoryCards; --i) {
        const XChannelHistory& entry = history[static_cast<size_t>(i)];
        const XChannel& channel = entry.channel;
        const std::optional<EpgProg> programme =
            _services.live.programmeOnAir ? _services.live.programmeOnAir(channel) : std::nullopt;
        const QString title = programme ? programme->title.left(kProgrammeTitleLength) : QString();
        // The row's count before addCard is the position the new card is about to get, so the
        // index has to be read before the card is added.
        auto* card = new SheetCard(*_selection, SheetSection::History, _historyRow->count(), channel.name);
        const QString icon = _services.live.bestIcon ? _services.live.bestIcon(channel) : channel.streamIcon;
        const QString chip =
            isPlexChannel(channel)
                ? formatPlexProviderLabel(entry.providerName.isEmpty() ? QStringLiteral("Plex") : entry.providerName)
                : QString();
        card->setPictureCard(widgets::getCachedImage(card, icon, SheetCard::kWidth, SheetCard::kPictureHeight), title,
                             chip);
        // With the filter installed the sheet sees the card's events before the card does.
        card->installEventFilter(this);
        _historyRow->addCard(card);
        _historyChannels.push_back(entry);
    }
    // A sheet opened because of a pause does not get its focus moved to the history.
    if (_historyRow->count() > 0 && !_config.openedDueToPause) {
        _historyFocusScheduled = true;
        // The call is queued so that focus is set from the event loop, after the caller has had
        // the row returned and can place it. With this as context object Qt drops the call if the
        // sheet is destroyed first, and the check inside gives up when the first card is not on
        // screen.
        QMetaObject::invokeMethod(
            this,
            [this] {
                SheetCard* first = _historyRow->card(0);
                if (!first || !first->isVisible())
                    return;
                first->setFocus(Qt::OtherFocusReason);
                updateSelection(0, SheetSection::History);
            },
            Qt::QueuedConnection);
    }
    return _historyRow;
}

// Takes a snapshot of everything the choice of action cards depends on. A service function that is
// unset counts as off or zero, or leaves the default of its field, so the cards can be worked out
// with a partly filled LiveSheetServices.
LiveActionInputs LiveTVBottomSheetState::actionInputs() const
{
    const LiveSheetServices& live = _services.live;
    LiveActionInputs inputs;
    inputs.hasChannel = _channel.has_value();
    inputs.archive = _channel && _channel->hasArchive();
    inputs.timeshift = live.isInTimeshiftMode && live.isInTimeshiftMode();
    inputs.secondsBehindLive = live.timeshiftPositionSeconds ? live.timeshiftPositionSeconds() : 0;
    if (live.timeshiftPositionString)
        inputs.positionText = live.timeshiftPositionString();
    const Globals& globals = *_services.globals;
    // The key is built from the current provider's name and the stream id, just as in
    // toggleFavorite; the two have to agree or the card would show a state that the toggle does
    // not change.
    inputs.favorite =
        _channel && isFavorite(globals.favorites, FavoriteKey{globals.currentProviderName, _channel->streamId});
    if (live.tracksInfo) {
        const glaze::ValueList tracks = live.tracksInfo();
        inputs.audioTracks = static_cast<int>(audioTracksOf(tracks).size());
        inputs.subtitleTracks = static_cast<int>(subtitleTracksOf(tracks).size());
    }
    return inputs;
}

// Replaces _actionCards and returns a new row in the same order, so a card's index is also its
// place in _actionCards. The member _actionRow is left for the caller to set, which lets
// refreshAfterTimeshift still reach the old row.
CardRow* LiveTVBottomSheetState::buildActionCards()
{
    auto* row = new CardRow(*_services.clock, SheetCard::kHeight, this);
    row->setObjectName(QStringLiteral("LiveTVActionRow"));
    _actionCards = liveActionCards(actionInputs());
    for (const LiveActionCard& action : _actionCards) {
        auto* card = new SheetCard(*_selection, SheetSection::Actions, row->count(), action.label);
        card->setBadge(action.badge);
        card->setAction(action.action);
        card->installEventFilter(this);
        row->addCard(card);
    }
    return row;
}

// Runs after each timeshift step, whether it worked or failed. The upper band is refreshed every
// time, the action row is rebuilt only when its cards differ, so an unchanged row keeps its
// widgets and its focus.
void LiveTVBottomSheetState::refreshAfterTimeshift()
{
    // A scrub still waiting to be played is passed along, so the refresh does not pull the thumb
    // away from it.
    if (_top)
        _top->refresh(_scrubTargetMs);
    const std::vector<LiveActionCard> cards = liveActionCards(actionInputs());
    if (cards == _actionCards)
        return;
    // The row follows the timeshift mode; focus stays on the same action, else on the same place in the row.
    const auto* focused = qobject_cast<const SheetCard*>(focusWidget());
    const bool inRow = focused && focused->row() == SheetSection::Actions;
    // The focused action has to be read before buildActionCards overwrites _actionCards. Search is
    // only a filler for the case where no action card holds the focus or the index is out of
    // range.
    const LiveAction held = inRow && static_cast<size_t>(focused->index()) < _actionCards.size()
                                ? _actionCards[static_cast<size_t>(focused->index())].action
                                : LiveAction::Search;
    const int heldIndex = inRow ? focused->index() : -1;
    CardRow* old = _actionRow;
    _actionRow = buildActionCards();
    // The layout hands back the old row's item, which is the caller's to delete.
    delete _actionBox->layout()->replaceWidget(old, _actionRow);
    // The old row is hidden at once but deleted from the event loop, because the step may have
    // been started by one of its own cards, whose event handler could still be running.
    old->hide();
    old->deleteLater();
    if (!inRow)
        return;
    const auto same = std::find_if(_actionCards.begin(), _actionCards.end(),
                                   [held](const LiveActionCard& card) { return card.action == held; });
    // When the action is gone the focus keeps its place, limited to the last card: index 6 in a
    // new row of four cards becomes 3.
    const int target = same != _actionCards.end() ? static_cast<int>(same - _actionCards.begin())
                                                  : std::min(heldIndex, _actionRow->count() - 1);
    updateSelection(target, SheetSection::Actions);
    focusCard(_actionRow, target);
}

void LiveTVBottomSheetState::runAction(LiveAction action)
{
    const LiveSheetServices& live = _services.live;
    // live is captured by value: the text is asked for when the operation has finished, and the
    // sheet may be gone by then. Asking that late also makes the toast name the new position.
    const auto position = [live] {
        return live.timeshiftPositionString ? live.timeshiftPositionString() : QStringLiteral("LIVE");
    };
    // This lambda may capture by reference because it is only called within runAction. The
    // operation and success functions given to it are kept for later and have to own what they
    // use.
    const auto step = [&](QString name, QString failure, std::function<QCoro::Task<bool>()> operation,
                          std::function<QString()> success) {
        runTimeshiftStep({std::move(name), std::move(failure), std::move(operation), std::move(success)});
    };
    // Copies for the step lambdas; with no current channel they receive a default XChannel.
    const XChannel channel = _channel.value_or(XChannel{});
    const QString source = _channelSource;
    switch (action) {
        case LiveAction::Search:
            openSearchDrawer(_services, _config.onClose);
            return;
        case LiveAction::Rewind30s:
        case LiveAction::Rewind2m: {
            // The seconds and the text are chosen by the same test and must stay in step: 30 with
            // "30s", 120 with "2m".
            const int seconds = action == LiveAction::Rewind30s ? 30 : 120;
            const QString moved = action == LiveAction::Rewind30s ? QStringLiteral("30s") : QStringLiteral("2m");
            step(
                QStringLiteral("Rewind"), QStringLiteral("Rewind"),
                [live, seconds, channel] { return live.rewind(seconds, channel); },
                [position, moved] { return QStringLiteral("Rewound %1 (%2)").arg(moved, position()); });
            return;
        }
        case LiveAction::Forward30s:
            step(
                QStringLiteral("Fast forward"), QStringLiteral("Fast forward"),
                [live, channel] { return live.fastForward(channel); },
                [position] { return QStringLiteral("Fast forward 30s (%1)").arg(position()); });
            return;
        case LiveAction::JumpBack25:
        case LiveAction::JumpBack75: {
            const double fraction = action == LiveAction::JumpBack25 ? 0.25 : 0.75;
            step(
                QStringLiteral("Jump"), QStringLiteral("Jump"),
                [live, channel, fraction] { return live.jumpToPosition(channel, fraction); },
                [position, fraction] {
                    // A fraction of 0.75 with a position of "-45s" reads "Jumped to 75% (-45s)".
                    return QStringLiteral("Jumped to %1% (%2)").arg(qRound(fraction * 100)).arg(position());
                });
            return;
        }
        case LiveAction::GoLive:
            step(
                QStringLiteral("Go live"), QStringLiteral("Go live"),
                [live, source, channel] { return goLive(live, source, channel); },
                [] { return QStringLiteral("Returned to live TV"); });
            return;
        // This card only displays the position, so activating it does nothing.
        case LiveAction::Position:
            return;
        case LiveAction::StartOfShow:
            step(
                QStringLiteral("Start of show"), QStringLiteral("Start of show"),
                [live, channel] { return live.jumpToCurrentProgramStart(channel); },
                [live, channel, position] {
                    // The programme is looked up once the jump is done; without guide data the
                    // toast falls back to the position.
                    const std::optional<EpgProg> programme =
                        live.programmeOnAir ? live.programmeOnAir(channel) : std::nullopt;
                    return programme ? QStringLiteral("Jumped to start of %1").arg(programme->title)
                                     : QStringLiteral("Jumped to start of show (%1)").arg(position());
                });
            return;
        case LiveAction::PreviousShow:
            step(
                QStringLiteral("Previous show"), QStringLiteral("Previous show"),
                [live, channel] { return live.jumpToPreviousProgramStart(channel); },
                [position] { return QStringLiteral("Jumped to previous show (%1)").arg(position()); });
            return;
        case LiveAction::Favorite:
            toggleFavorite();
            return;
        case LiveAction::Audio:
            _services.globals->logger().logI(QStringLiteral("[LiveTV BottomSheet] Audio tracks dialog"));
            if (_services.showAudioSelectionDialog)
                _services.showAudioSelectionDialog();
            return;
        case LiveAction::CC:
            if (_services.showCCSelectionDialog)
                _services.showCCSelectionDialog();
            return;
        case LiveAction::MultiView:
            openMultiView();
            return;
        case LiveAction::ClearHistory:
            // The history row is not rebuilt here, so the sheet closes rather than go on showing
            // cards for the cleared entries.
            clearChannelHistory(*_services.globals);
            close();
            return;
        case LiveAction::Settings:
            if (_host)
                closeThenLater(*_host, _config.onClose, _services.handleRightArrow);
            return;
    }
}

// Adds or removes the current channel and then closes the sheet, also when adding was refused.
// Without a channel it returns and leaves the sheet open.
void LiveTVBottomSheetState::toggleFavorite()
{
    if (!_channel)
        return;
    Globals& globals = *_services.globals;
    const FavoriteKey key{globals.currentProviderName, _channel->streamId};
    // Removal is tried before the provider name is checked, so a favourite already stored under
    // the current key can be removed whatever that name is; only adding needs a name.
    if (isFavorite(globals.favorites, key)) {
        removeFavorite(globals, key);
    } else if (globals.currentProviderName.isEmpty()) {
        toast(QStringLiteral("Cannot favorite: Missing provider context."));
    } else {
        addFavorite(globals, XChannelHistory{globals.currentProviderName, globals.currentCategoryIndex,
                                             _services.clock->nowMs(), *_channel});
        toast(QStringLiteral("Added %1 to favorites.").arg(_channel->name));
    }
    close();
}

void LiveTVBottomSheetState::launchFromHistory(const XChannelHistory& entry)
{
    const Globals& globals = *_services.globals;
    // The provider name is looked up here, before the coroutine starts, because launchChannel has
    // no access to the globals. If the lookup finds none, an empty string is passed.
    const QString provider =
        lookupPlexProviderName(globals.channelHistory, entry.channel, globals.currentProviderName).value_or(QString());
    start(launchChannel(_services.live, &globals.logger(), entry, provider));
}

// The shared way in for the action cards, the transport buttons, the programme bar and the
// scrubber: each describes its work as a TimeshiftStep, and the toasts, error handling and refresh
// are the same for all.
void LiveTVBottomSheetState::runTimeshiftStep(TimeshiftStep step)
{
    start(timeshiftStep(std::move(step)));
}

QCoro::Task<> LiveTVBottomSheetState::timeshiftStep(TimeshiftStep step)
{
    _resetCloseTimer();
    // The sheet may be destroyed while the operation is suspended. After the co_await the code
    // therefore uses only step, the logger pointer fetched beforehand and this guarded pointer.
    QPointer<LiveTVBottomSheetState> self = this;
    const Logger* logger = &_services.globals->logger();
    try {
        // Calling the operation inside the try also covers a service function that is unset:
        // std::function then throws std::bad_function_call, which is reported like any other
        // failure.
        const bool acted = co_await step.operation();
        if (acted && step.success)
            util::showToastShort(*logger, step.success());
    } catch (const std::exception& error) {
        // The log and the toast can use different names: the jump to a programme's start logs
        // "Jump to program start error: ..." and shows "Jump failed: ...".
        logger->logI(step.errorName + QStringLiteral(" error: ") + errorText(error));
        util::showToastShort(*logger, step.failureName + QStringLiteral(" failed: ") + errorText(error));
    }
    // The refresh follows a failure too, since an operation may have changed the timeshift state
    // before it threw.
    if (self)
        self->refreshAfterTimeshift();
}

}  // namespace korvid::overlays
