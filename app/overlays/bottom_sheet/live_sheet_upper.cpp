// The live sheet's upper band: the transport controls, the programme bar and the archive scrubber, their keys and
// what they do.
#include "app/foundation/globals.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/programme_bar.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/bottom_sheet/sheet_navigation.h"
#include "app/overlays/bottom_sheet/timeshift_scrubber.h"
#include "app/overlays/bottom_sheet/transport_button.h"
#include "glaze/clock.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/keys.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace korvid::overlays {

namespace {

// The left-to-right order in which Left and Right walk the buttons. ProgressBar and Scrubber are
// left out because they use those two keys for scrubbing.
constexpr std::array kTransport{LiveControl::Menu,       LiveControl::Rewind,      LiveControl::PlayPause,
                                LiveControl::Stop,       LiveControl::FastForward, LiveControl::LiveIcon,
                                LiveControl::HistoryIcon};

// "-<M>m", "-<H>h <M>m" or "-<D>d <H>h" for a distance behind now.
QString scrubDistance(qint64 seconds)
{
    // Whole units are cut off, not rounded: 59 seconds give "-0m", 5400 give "-1h 30m" and 90000
    // give "-1d 1h".
    if (seconds < 3600)
        return QStringLiteral("-%1m").arg(seconds / 60);
    if (seconds < 86'400)
        return QStringLiteral("-%1h %2m").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("-%1d %2h").arg(seconds / 86'400).arg(seconds % 86'400 / 3600);
}

// Play after Stop: the channel of the source being played, live again (one not found has said so in a toast).
QCoro::Task<> launchChannelAgain(LiveSheetServices live, QString source, XChannel channel)
{
    // The caller must have checked that launchVideoChan is set. The arguments are held by value,
    // so the launch does not depend on the sheet staying open.
    co_await live.launchVideoChan(std::move(source), std::move(channel));
}

}  // namespace

// Connects the controls of the upper band to the sheet; _top must exist already. Keys arrive
// through the event filter and clicks through the signals, and for the buttons both end in
// runControl.
void LiveTVBottomSheetState::wireControls()
{
    for (int i = 0; i < kLiveControlCount; ++i) {
        // The loop index is cast to the enum, so LiveControl has to stay numbered from zero
        // without gaps and kLiveControlCount has to match it.
        const auto control = static_cast<LiveControl>(i);
        QWidget* node = _top->control(control);
        // A control that the band does not have is stored as null, and focusControl later answers
        // false for it.
        _controlNodes[static_cast<size_t>(i)] = node;
        if (!node)
            continue;
        node->installEventFilter(this);
        if (auto* button = qobject_cast<TransportButton*>(node))
            connect(button, &TransportButton::clicked, this, [this, control] { runControl(control); });
    }
    if (_channel && _channel->hasArchive()) {
        connect(_top->programmeBar(), &TrackControl::released, this,
                [this](double fraction) { scrubToProgramPosition(fraction); });
        connect(_top->scrubber(), &TrackControl::released, this, [this](double fraction) {
            // A drop on the scrubber measures its fraction against the window at that moment,
            // while scrubbing by key keeps the window of its last step.
            _scrubToPosition(ArchiveWindow::of(*_channel, _services.clock->nowMs()), fraction);
        });
    }
    if (_services.live.watchPlayer)
        _services.live.watchPlayer(this, [this] { _top->refreshPlayer(); });
}

std::vector<LiveControl> LiveTVBottomSheetState::shownTransport() const
{
    std::vector<LiveControl> shown;
    for (LiveControl control : kTransport) {
        const QWidget* node = controlFocusNode(control);
        // isHidden tells whether the button itself was hidden. isVisible would also be false while
        // a parent is not shown yet, and the row would then seem empty.
        if (node && !node->isHidden())
            shown.push_back(control);
    }
    return shown;
}

// The answer tells callers whether focus really moved, so that they can chain alternatives, such
// as the scrubber first and the programme bar next.
bool LiveTVBottomSheetState::focusControl(LiveControl control)
{
    QWidget* node = controlFocusNode(control);
    if (!node || node->isHidden() || !node->isEnabled())
        return false;
    node->setFocus(Qt::OtherFocusReason);
    return true;
}

bool LiveTVBottomSheetState::focusFirstHistoryCard()
{
    // False for an empty row lets the caller choose another target or leave the key to the sheet.
    if (!_historyRow || _historyRow->count() == 0)
        return false;
    focusCard(_historyRow, 0);
    updateSelection(0, SheetSection::History);
    return true;
}

bool LiveTVBottomSheetState::handleControlKey(LiveControl control, QKeyEvent& event)
{
    // The scrubber comes before the filter below because it needs key releases, which end a scrub,
    // and has to swallow the repeated presses of a held arrow key.
    if (control == LiveControl::Scrubber)
        return handleScrubberKey(event);
    // Only presses: releases and the desktop's repeats are the sheet's.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    if (control == LiveControl::ProgressBar)
        return handleProgrammeBarKey(event);
    return handleTransportKey(control, event);
}

bool LiveTVBottomSheetState::handleTransportKey(LiveControl control, QKeyEvent& event)
{
    const int key = event.key();
    const std::vector<LiveControl> row = shownTransport();
    const auto at = std::find(row.begin(), row.end(), control);
    if (key == Qt::Key_Left) {
        // At the left end the key is not consumed and goes on to the sheet.
        if (control == LiveControl::Menu || at == row.end() || at == row.begin())
            return false;
        focusControl(*(at - 1));
        return true;
    }
    if (key == Qt::Key_Right) {
        if (at != row.end() && at + 1 != row.end())
            focusControl(*(at + 1));
        // At the right end the key is consumed, so focus stays on the last button.
        return true;
    }
    if (key == Qt::Key_Up) {
        // Only the history button leads up to the tracks. Index -1 with NoCard clears the card
        // selection as focus leaves for a track; from the other buttons Up is swallowed.
        if (control == LiveControl::HistoryIcon &&
            (focusControl(LiveControl::Scrubber) || focusControl(LiveControl::ProgressBar)))
            updateSelection(-1, SheetSection::NoCard);
        return true;
    }
    if (key == Qt::Key_Down)
        return focusFirstHistoryCard();
    if (glaze::isBackKey(event, controlFocusNode(control))) {
        close();
        return true;
    }
    if (glaze::isActivateKey(key)) {
        runControl(control);
        return true;
    }
    return false;
}

void LiveTVBottomSheetState::runControl(LiveControl control)
{
    // Without a channel no control does anything, the menu button included.
    if (!_channel)
        return;
    const LiveSheetServices& live = _services.live;
    // Copied because the step lambdas run after this call has returned and must not reach into the
    // sheet.
    const XChannel channel = *_channel;
    const auto position = [live] {
        return live.timeshiftPositionString ? live.timeshiftPositionString() : QStringLiteral("LIVE");
    };
    switch (control) {
        case LiveControl::Menu:
            if (_host)
                closeThenLater(*_host, _config.onClose, _services.handleLeftArrow);
            return;
        case LiveControl::Rewind:
            runTimeshiftStep({QStringLiteral("Rewind"), QStringLiteral("Rewind"),
                              [live, channel] { return live.rewind(30, channel); },
                              [position] {
                                  return QStringLiteral("Rewound 30s (%1)").arg(position());
                              }});
            return;
        case LiveControl::PlayPause:
            playOrPause();
            return;
        case LiveControl::Stop:
            _resetCloseTimer();
            if (live.stop)
                live.stop();
            return;
        case LiveControl::FastForward:
            runTimeshiftStep({QStringLiteral("Fast forward"), QStringLiteral("Fast forward"),
                              [live, channel] { return live.fastForward(channel); },
                              [position] {
                                  return QStringLiteral("Fast forward 30s (%1)").arg(position());
                              }});
            return;
        case LiveControl::LiveIcon:
            // Uses the action card's step, so the button and the card share one launch order and
            // the same toasts.
            runAction(LiveAction::GoLive);
            return;
        case LiveControl::HistoryIcon:
            showHistoryDialog();
            return;
        // The tracks have nothing to run here: their keys are handled in their own functions and
        // their drops through the released signal.
        case LiveControl::ProgressBar:
        case LiveControl::Scrubber:
            return;
    }
}

void LiveTVBottomSheetState::playOrPause()
{
    _resetCloseTimer();
    const LiveSheetServices& live = _services.live;
    const bool hasPlayer = live.hasPlayer && live.hasPlayer();
    // The stopped state is only asked for when there is a player; without one, stopped stays false
    // and hasPlayer alone leads to the launch below.
    const bool stopped = hasPlayer && live.isStopped && live.isStopped();
    // Paused playback resumes where it stands; only a stopped (or absent) player starts the channel again, live.
    if (hasPlayer && !stopped && _services.playPause) {
        _services.playPause();
        return;
    }
    if (live.launchVideoChan && _channel)
        start(launchChannelAgain(live, _channelSource, *_channel));
}

void LiveTVBottomSheetState::showHistoryDialog()
{
    if (!_channel || !_channel->hasArchive()) {
        toast(QStringLiteral("Program history not available for this channel"));
        return;
    }
    _resetCloseTimer();
    if (!_services.live.showLiveTVHistoryDialog)
        return;
    // The dialog may call back after the sheet is gone, so the callback holds a guarded pointer
    // instead of this.
    QPointer<LiveTVBottomSheetState> self = this;
    _services.live.showLiveTVHistoryDialog(*_channel, [self] {
        if (!self)
            return;
        // Focus goes back to the button from the event loop, once the dialog's own closing code
        // has returned. The sheet may have been closed in between, hence the second check.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self && self->isVisible())
                    self->focusControl(LiveControl::HistoryIcon);
            },
            Qt::QueuedConnection);
    });
}

bool LiveTVBottomSheetState::handleProgrammeBarKey(QKeyEvent& event)
{
    // This check also protects scrubWithinProgram and jumpToProgramStart, which dereference the
    // programme and the channel without testing them.
    if (!_channel || !_channel->hasArchive() || !_top->programme())
        return false;
    const int key = event.key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Each press moves by 5% of the programme, which is 3 minutes in a show of one hour.
        scrubWithinProgram(key == Qt::Key_Left ? -0.05 : 0.05);
        return true;
    }
    if (key == Qt::Key_Down) {
        if (!focusControl(LiveControl::Scrubber))
            focusControl(LiveControl::Menu);
        return true;
    }
    // Swallowed, so that focus stays on the bar.
    if (key == Qt::Key_Up)
        return true;
    if (glaze::isBackKey(event, _top->programmeBar())) {
        close();
        return true;
    }
    if (glaze::isActivateKey(key)) {
        jumpToProgramStart();
        return true;
    }
    return false;
}

void LiveTVBottomSheetState::jumpToProgramStart()
{
    const EpgProg programme = *_top->programme();
    const LiveSheetServices& live = _services.live;
    const XChannel channel = *_channel;
    // The guide's times are in seconds and seekTo takes milliseconds, hence the factor 1000. The
    // programme is copied because the toast is made after the seek, when the band may show another
    // one.
    runTimeshiftStep({QStringLiteral("Jump to program start"), QStringLiteral("Jump"),
                      [live, channel, programme] { return live.seekTo(programme.start * 1000, channel); },
                      [programme] {
                          return QStringLiteral("Jumped to start of %1").arg(programme.title);
                      }});
}

void LiveTVBottomSheetState::scrubWithinProgram(double delta)
{
    const EpgProg& programme = *_top->programme();
    const qint64 length = programme.end - programme.start;
    // With a programme from 1000 to 4600 and a reference time of 2800 this is 0.5, and Right then
    // seeks to 0.55. A length below one second counts as position 0, which avoids dividing by
    // zero.
    const double now =
        length >= 1 ? static_cast<double>(_top->referenceSeconds() - programme.start) / static_cast<double>(length)
                    : 0.0;
    seekInProgramme(std::clamp(now + delta, 0.0, 1.0), QStringLiteral("Program scrub"));
}

void LiveTVBottomSheetState::scrubToProgramPosition(double fraction)
{
    // The drop can come after the programme has gone from the band, so it is tested again here;
    // the key path has tested it already.
    if (!_top->programme())
        return;
    seekInProgramme(fraction, QStringLiteral("Program position scrub"));
}

void LiveTVBottomSheetState::seekInProgramme(double fraction, QString errorName)
{
    const EpgProg programme = *_top->programme();
    const LiveSheetServices& live = _services.live;
    const XChannel channel = *_channel;
    // The offset is rounded to whole seconds before it becomes milliseconds: 0.55 of 3600 seconds
    // is 1980, so the target is the start plus 1,980,000 ms. Rounding keeps a product just below a
    // whole second from losing that second.
    const qint64 target =
        programme.start * 1000 + std::llround(static_cast<double>(programme.end - programme.start) * fraction) * 1000;
    runTimeshiftStep({std::move(errorName), QStringLiteral("Scrub"),
                      [live, channel, target] { return live.seekTo(target, channel); },
                      [programme, fraction] {
                          return QStringLiteral("%1 (%2%)").arg(programme.title).arg(std::llround(fraction * 100));
                      }});
}

bool LiveTVBottomSheetState::handleScrubberKey(QKeyEvent& event)
{
    const int key = event.key();
    if (event.type() == QEvent::KeyRelease) {
        // The key-up plays the scrub 300 ms later unless the key goes down again: some desktops send their own
        // repeat as release and press pairs that are not marked as repeats.
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && _keyRepeat->release(event)) {
            _stopKeyRepeat();
            // Letting go restarts the delay only if a scrub is pending; the seek itself is left to
            // the timer.
            if (_scrubTargetMs && _scrubSeekTimer)
                _scrubSeekTimer->start(kScrubSeekDelayMs);
        }
        return false;
    }
    if (event.type() != QEvent::KeyPress)
        return false;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Only the first press starts the sheet's own repeat, which makes the steps. The desktop's
        // repeats are consumed without a step, or a held key would move at two rates at once.
        if (!event.isAutoRepeat())
            startRepeat(event, [this](int held) { _handleScrubberKeyRepeat(held); });
        return true;
    }
    if (event.isAutoRepeat())
        return false;
    if (key == Qt::Key_Up) {
        if (!focusControl(LiveControl::ProgressBar))
            focusControl(LiveControl::Menu);
        updateSelection(-1, SheetSection::NoCard);
        return true;
    }
    if (key == Qt::Key_Down) {
        // With no history cards Down skips to the action cards, and the key is consumed even if
        // both rows are empty.
        if (!focusFirstHistoryCard() && _actionRow && _actionRow->count() > 0) {
            focusCard(_actionRow, 0);
            updateSelection(0, SheetSection::Actions);
        }
        return true;
    }
    if (glaze::isBackKey(event, _top->scrubber())) {
        close();
        return true;
    }
    if (glaze::isActivateKey(key)) {
        // Fraction 1.0 is the live end of the archive. The window of an earlier scrub is used if
        // there is one, otherwise a new one is made from the clock.
        _scrubToPosition(_scrubWindow.value_or(ArchiveWindow::of(*_channel, _services.clock->nowMs())), 1.0);
        return true;
    }
    return false;
}

// Makes one step of a held or tapped arrow key. It moves only the display and the pending target;
// the seek follows from commitScrub when the timer runs out.
void LiveTVBottomSheetState::_handleScrubberKeyRepeat(int key)
{
    _resetCloseTimer();
    const std::optional<XChannelHistory> playing = resolveChannel();
    const std::optional<XChannel> channel = playing ? std::optional<XChannel>(playing->channel) : std::nullopt;
    if (!channel || !channel->hasArchive())
        return;
    const LiveSheetServices& live = _services.live;
    const ArchiveWindow window = ArchiveWindow::of(*channel, _services.clock->nowMs());
    // A scrub in progress goes on from its own fraction: the window moves with the clock, its share does not.
    double position = 1;
    // The starting point is the pending scrub if there is one, else the position being played in
    // timeshift, else the live end at 1.
    if (_scrubTargetMs)
        position = _scrubFraction;
    else if (live.isInTimeshiftMode && live.isInTimeshiftMode() && live.timeshiftPosition)
        position = live.timeshiftPosition() ? window.fractionOf(*live.timeshiftPosition()) : 1.0;
    // Holding the key speeds the scrub up: 1% a step while the count is at most 15, 2% up to 30,
    // then 5%. In a window of seven days 1% is about 1 hour 40 minutes.
    const double step = _keyRepeatCount <= 15 ? 0.01 : _keyRepeatCount <= 30 ? 0.02 : 0.05;
    _scrubFraction = std::clamp(position + (key == Qt::Key_Left ? -step : step), 0.0, 1.0);
    // Window, fraction and target are set together, as commitScrub seeks with the first two and
    // takes the target as the sign that a scrub is pending.
    _scrubWindow = window;
    _scrubTargetMs = window.timeAt(_scrubFraction);
    // The thumb and the badge move at once; the archive plays once the steps stop.
    if (_top)
        _top->refresh(_scrubTargetMs);
    if (!_scrubSeekTimer) {
        _scrubSeekTimer = _services.clock->createTimer(this);
        _scrubSeekTimer->setSingleShot(true);
        connect(_scrubSeekTimer.get(), &glaze::Timer::timeout, this, &LiveTVBottomSheetState::commitScrub);
    }
    // Every step starts the delay anew, so a run of quick steps ends in one seek instead of one
    // for each step.
    _scrubSeekTimer->start(kScrubSeekDelayMs);
}

void LiveTVBottomSheetState::commitScrub()
{
    if (_scrubSeekTimer)
        _scrubSeekTimer->stop();
    if (!_scrubTargetMs || !_scrubWindow)
        return;
    const ArchiveWindow window = *_scrubWindow;
    // Cleared before the seek: a target left in place would hold the thumb there in later
    // refreshes, and the next key step would go on from the old fraction instead of the position
    // being played.
    _scrubTargetMs.reset();
    _scrubToPosition(window, _scrubFraction);
}

void LiveTVBottomSheetState::_scrubToPosition(const ArchiveWindow& window, double fraction)
{
    if (!_channel)
        return;
    const LiveSheetServices& live = _services.live;
    const XChannel channel = *_channel;
    const qint64 target = window.timeAt(fraction);
    // The toast is made after the seek, so it captures the clock and not the sheet, which may be
    // closed by then; the clock has to outlive the step.
    const glaze::Clock* clock = _services.clock;
    _scrubWindow = window;
    runTimeshiftStep({QStringLiteral("Timeshift scrubber"), QStringLiteral("Scrub"),
                      [live, channel, target] { return live.seekTo(target, channel); },
                      [fraction, target, clock] {
                          // From 0.95 up the toast speaks of live TV. Below that it gives the
                          // distance at the time the seek finished: a target 5,400,000 ms back
                          // reads "Scrubbed to -1h 30m".
                          if (fraction >= 0.95)
                              return QStringLiteral("Jumped to live TV");
                          return QStringLiteral("Scrubbed to ") + scrubDistance((clock->nowMs() - target) / 1000);
                      }});
}

}  // namespace korvid::overlays
