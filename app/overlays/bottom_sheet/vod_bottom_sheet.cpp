/*
 * Polls the player for position, duration and cached ranges, shows them on a progress bar, and
 * turns keys, clicks and drags into seeks. Stepped scrubbing goes through handleScrub, which moves
 * a preview and restarts a debounce timer, and then performSeek; taps and drags set their target
 * and go to sendSeek directly. A pending seek, a scrub, a held key or the guard after a seek keeps
 * poll from overwriting the bar. The sheet can be destroyed during an await or by a callback that
 * closes it, so code running on after either must not count on its members.
 */
#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/time_format.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_progress_bar.h"
#include "app/overlays/bottom_sheet/vod_transport.h"
#include "app/overlays/track_labels.h"
#include "app/playback/buffering_indicator_model.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace korvid::overlays {

namespace {

constexpr int kMargin = 8;
constexpr int kRowGap = 15;
constexpr qint64 kBarStepMs = 10'000;
constexpr qint64 kRewindStepMs = 15'000;
constexpr qint64 kFastForwardStepMs = 30'000;
constexpr qint64 kMediaKeyStepMs = 30'000;

bool isSelectKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

// How much farther each held step goes the longer the key is held.
int holdFactor(qint64 wholeSecondsHeld)
{
    // A key held for 6.9 seconds counts as 6 and gives 2, so a bar step of 10 s moves 20 s; from 7
    // on it moves 40 s.
    if (wholeSecondsHeld >= 7)
        return 4;
    return wholeSecondsHeld >= 3 ? 2 : 1;
}

}  // namespace

// The timers get their clock from _services, so the class has to declare _services before them:
// members are initialised in declaration order.
VODBottomSheetState::VODBottomSheetState(VODBottomSheet config, MyBottomSheet& host, QWidget* parent)
    : QWidget(parent),
      _config(std::move(config)),
      _host(&host),
      _services(host.services()),
      _progressTimer(_services.clock->createTimer()),
      _seekDebounceTimer(_services.clock->createTimer()),
      _seekGuardTimer(_services.clock->createTimer()),
      _scrubRepeatTimer(_services.clock->createTimer())
{
    setObjectName(QStringLiteral("VodBottomSheet"));
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kRowGap);
    column->setAlignment(Qt::AlignTop);

    _bar = new VodProgressBar;
    if (QWidget* node = _config.progressFocusNode) {
        node->setParent(this);
        // A sheet closing as this one opens may not be gone yet: its layout of the node gives way to this one's.
        delete node->layout();
        auto* inside = new QVBoxLayout(node);
        _nodeLayout = inside;
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(_bar);
        column->addWidget(node);
        // Changing the parent hides a widget, so the node has to be shown again.
        node->show();
    } else {
        _bar->setParent(this);
        column->addWidget(_bar);
    }
    connect(_bar, &VodProgressBar::pointerActivity, this, &VODBottomSheetState::resetBottomSheetTimer);
    connect(_bar, &VodProgressBar::tapped, this, &VODBottomSheetState::onTapped);
    connect(_bar, &VodProgressBar::dragStarted, this, &VODBottomSheetState::onDragStarted);
    connect(_bar, &VodProgressBar::dragMoved, this, &VODBottomSheetState::onDragMoved);
    connect(_bar, &VodProgressBar::dragEnded, this, &VODBottomSheetState::onDragEnded);
    connect(_bar, &VodProgressBar::dragCancelled, this, &VODBottomSheetState::onDragCancelled);

    _row = new VodControlRow(_config.streamName, this);
    column->addWidget(_row);
    connect(_row, &VodControlRow::clicked, this, [this](int index) {
        resetBottomSheetTimer();
        // runControl does nothing for these two. A click makes a single step here, and the
        // debounce timer sends the seek.
        if (index == VodControlRow::Rewind || index == VodControlRow::FastForward) {
            cancelScrubAndSeek(false);
            handleScrub(index == VodControlRow::Rewind ? -kRewindStepMs : kFastForwardStepMs);
            return;
        }
        runControl(index);
    });
    // The play and stop state and the track counts arrive through this watch; position, duration
    // and cache come from poll.
    if (_services.vodPlayer.watchState)
        _services.vodPlayer.watchState(this, [this] { refreshPlayerState(); });

    _progressTimer->setSingleShot(false);
    connect(_progressTimer.get(), &glaze::Timer::timeout, this, [this] {
        if (!_isScrubbing && !_isScrubRepeating)
            updateProgress();
    });
    _seekDebounceTimer->setSingleShot(true);
    connect(_seekDebounceTimer.get(), &glaze::Timer::timeout, this, &VODBottomSheetState::performSeek);
    _seekGuardTimer->setSingleShot(true);
    connect(_seekGuardTimer.get(), &glaze::Timer::timeout, this, [this] {
        _seekGuardActive = false;
        // The flag has to fall first, or poll would return at once. Polling here saves waiting for
        // the next tick.
        updateProgress();
    });
    _scrubRepeatTimer->setSingleShot(true);
    connect(_scrubRepeatTimer.get(), &glaze::Timer::timeout, this, &VODBottomSheetState::onScrubRepeatTick);

    refreshPlayerState();
    refresh();
}

VODBottomSheetState::~VODBottomSheetState()
{
    // The progress node is the host's and outlives this sheet: it keeps nothing of it.
    if (_config.progressFocusNode) {
        delete _bar;
        delete _nodeLayout;
    }
}

VodProgressBar* VODBottomSheetState::progressBar() const
{
    return _bar;
}

// --- Polling ---------------------------------------------------------------------------------------------------

void VODBottomSheetState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(_started, true))
        return;
    // After the first frame.
    QMetaObject::invokeMethod(
        this, [this] { glaze::startGuarded(firstPoll(), {}); }, Qt::QueuedConnection);
}

QCoro::Task<> VODBottomSheetState::firstPoll()
{
    // Taken before the await: the sheet may be destroyed while the player answers, and then no
    // member may be touched.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    co_await poll();
    if (lifetime.ended())
        co_return;
    _scrubPositionMs = _positionMs;
    focusControl(VodControlRow::PlayPause);
    if (_config.openedDueToPause) {
        // The button may be gone or hidden when the delay is over; the pointer then reads null, or
        // isVisible is false, and a warning is logged instead.
        QPointer<QWidget> playPause = nodeOf(VodControlRow::PlayPause);
        _services.clock->singleShot(kFocusAfterPauseMs, this, [this, playPause] {
            if (playPause && playPause->isVisible())
                playPause->setFocus(Qt::OtherFocusReason);
            else
                _services.globals->logger().logW(
                    QStringLiteral("[VOD BottomSheet] Could not focus on play/pause button - context not available"));
        });
    } else if (QWidget* node = nodeOf(kProgressIndex)) {
        // The play/pause control is highlighted while the keys rest on the progress node.
        node->setFocus(Qt::OtherFocusReason);
    }
    _progressTimer->start(kPollMs);
}

void VODBottomSheetState::updateProgress()
{
    glaze::startGuarded(poll(), {});
}

QCoro::Task<> VODBottomSheetState::poll()
{
    // One poll at a time, so answers cannot land out of order; a tick that finds one running is skipped.
    if (_seekPending || _isScrubbing || _isScrubRepeating || _seekGuardActive || _pollRunning)
        co_return;
    // No suspension lies between the test above and this line, so on the one GUI thread two polls
    // cannot both pass it.
    _pollRunning = true;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // A copy in the coroutine's own frame, so the functions being awaited outlive a sheet that is
    // destroyed meanwhile.
    const VodPlayer player = _services.vodPlayer;
    QString error;
    // 0 stands when the player has no such function and counts as an answer; an empty optional
    // means that it failed to answer.
    std::optional<qint64> position = 0;
    std::optional<qint64> duration = 0;
    std::optional<LocalProxyCacheSnapshot> snapshot;
    try {
        if (player.positionMs)
            position = co_await player.positionMs();
        // _pollRunning is left alone here: it went with the sheet.
        if (lifetime.ended())
            co_return;
        if (position && player.durationMs)
            duration = co_await player.durationMs();
        if (lifetime.ended())
            co_return;
        if (!position || !duration)
            error = QStringLiteral("the player did not answer");
        else if (player.cacheSnapshot)
            snapshot = player.cacheSnapshot();
    } catch (...) {
        if (lifetime.ended())
            co_return;
        error = glaze::describeException(std::current_exception());
    }
    // Reached whenever the sheet still lives, after an error too. Left set, the flag would stop
    // all later polls.
    _pollRunning = false;
    if (!error.isEmpty()) {
        // The last good values stay: one failed answer must not empty the bar.
        _services.globals->logger().logW(QStringLiteral("Error updating VOD progress: ") + error);
        co_return;
    }
    // A scrub or seek that began while the answers were on their way owns the bar now; the answers are older.
    if (_seekPending || _isScrubbing || _isScrubRepeating || _seekGuardActive)
        co_return;
    applyPoll(*position, *duration,
              overlays::cachedRanges(snapshot, *duration, [this](qint64 ms) { return formatDurationWithCache(ms); }));
}

void VODBottomSheetState::applyPoll(qint64 positionMs, qint64 durationMs, CachedRanges cache)
{
    if (positionMs == _positionMs && durationMs == _durationMs && cache.sameAs(_cache))
        return;
    _positionMs = positionMs;
    _durationMs = durationMs;
    // Kept level with the position while nothing is scrubbed: a drag let go without a move then
    // seeks to the current position.
    _scrubPositionMs = positionMs;
    _cache = std::move(cache);
    refresh();
}

void VODBottomSheetState::refresh()
{
    VodBarState state;
    state.shownMs = _isScrubbing ? _scrubPositionMs : _positionMs;
    state.durationMs = _durationMs;
    state.scrubbing = _isScrubbing;
    state.highlighted = _focusedIndex == kProgressIndex;
    state.cache = _cache;
    if (_durationMs >= 1) {
        state.shownText = formatDurationWithCache(state.shownMs);
        state.durationText = formatDurationWithCache(_durationMs);
    }
    _bar->setState(std::move(state));
    _row->setHighlighted(_focusedIndex);
}

void VODBottomSheetState::refreshPlayerState()
{
    const VodPlayer& player = _services.vodPlayer;
    const bool playing = _services.isPlaying && _services.isPlaying();
    const bool stopped = player.isStopped && player.isStopped();
    QWidget* stop = nodeOf(VodControlRow::Stop);
    if (stopped && stop->hasFocus()) {
        // The hidden control would hand the focus to the window; the keys stay with the sheet.
        if (QWidget* node = nodeOf(kProgressIndex))
            node->setFocus(Qt::OtherFocusReason);
    }
    _row->setPlayerState(playing, stopped);
    const glaze::ValueList tracks = player.tracks ? player.tracks() : glaze::ValueList{};
    _row->setBadges(static_cast<int>(audioTracksOf(tracks).size()), static_cast<int>(subtitleTracksOf(tracks).size()));
}

QString VODBottomSheetState::formatDurationWithCache(qint64 ms)
{
    // Keyed by the exact millisecond. The duration, for one, is asked for again at each refresh.
    auto found = _durationTextCache.constFind(ms);
    if (found != _durationTextCache.constEnd())
        return *found;
    const QString text = util::formatDuration(std::chrono::milliseconds(ms));
    _durationTextCache.insert(ms, text);
    return text;
}

void VODBottomSheetState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).colours().dimPage);
}

// --- Keys and controls -----------------------------------------------------------------------------------------

void VODBottomSheetState::keyPressEvent(QKeyEvent* event)
{
    // The steps of a held key come from _scrubRepeatTimer, so the keyboard's own repeats are
    // passed on unused.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    resetBottomSheetTimer();
    event->setAccepted(handleKeyDown(*event));
}

void VODBottomSheetState::keyReleaseEvent(QKeyEvent* event)
{
    // On some platforms a held key also sends repeated releases; taken as real, the first of them
    // would end the hold.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    resetBottomSheetTimer();
    event->setAccepted(handleKeyUp(*event));
}

// The order of the tests matters. Space and the media keys work from any control and even during a
// hold; after them a running hold turns other keys away; the rest depends on the highlighted
// control, with Back tried last.
bool VODBottomSheetState::handleKeyDown(const QKeyEvent& event)
{
    const int key = event.key();
    const int at = _focusedIndex;
    const VodPlayer& player = _services.vodPlayer;
    // Pausing keeps the sheet open, while starting or resuming closes it. Without a player the key
    // is taken and does nothing.
    if (key == Qt::Key_Space) {
        if (!player.present || !player.present())
            return true;
        if (player.isStopped && player.isStopped()) {
            if (player.play)
                player.play();
            _config.onClose();
        } else if (_services.isPlaying && _services.isPlaying()) {
            if (_services.playPause)
                _services.playPause();
        } else {
            if (_services.playPause)
                _services.playPause();
            _config.onClose();
        }
        return true;
    }
    if (key == Qt::Key_AudioForward || key == Qt::Key_AudioRewind) {
        cancelScrubAndSeek(false);
        handleScrub(key == Qt::Key_AudioForward ? kMediaKeyStepMs : -kMediaKeyStepMs);
        return true;
    }
    if (!_isScrubRepeating) {
        if (at == kProgressIndex && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            startScrubRepeat(key == Qt::Key_Left ? -kBarStepMs : kBarStepMs, key);
            return true;
        }
        // Holding select here works like holding an arrow on the bar: one step at once, then
        // repeats until handleKeyUp sees the same key go up.
        if (isSelectKey(key) && (at == VodControlRow::Rewind || at == VodControlRow::FastForward)) {
            startScrubRepeat(at == VodControlRow::Rewind ? -kRewindStepMs : kFastForwardStepMs, key);
            return true;
        }
    } else {
        // Moving to another control during a hold would leave the steps running for a control that
        // is no longer highlighted.
        return false;
    }
    const bool stopped = player.isStopped && player.isStopped();
    if (at == kProgressIndex && (key == Qt::Key_Down || isSelectKey(key))) {
        // Leaving the bar commits the preview: a waiting seek goes out now and not when the
        // debounce timer ends.
        cancelScrubAndSeek(true);
        if (isSelectKey(key))
            playOrPause();
        focusControl(VodControlRow::PlayPause);
        return true;
    }
    if (at >= 0 && key == Qt::Key_Left) {
        // At the first control the key is still taken, so it does not pass on to the parent.
        if (at > 0) {
            cancelScrubAndSeek(true);
            // Stop is hidden while the player is stopped, and a hidden control cannot take the
            // focus, so the step jumps between Play/pause and Fast forward.
            focusControl(at == VodControlRow::FastForward && stopped ? VodControlRow::PlayPause : at - 1);
        }
        return true;
    }
    if (at >= 0 && key == Qt::Key_Right) {
        if (at < VodControlRow::NextEpisode) {
            cancelScrubAndSeek(true);
            focusControl(at == VodControlRow::PlayPause && stopped ? VodControlRow::FastForward : at + 1);
        }
        return true;
    }
    if (at >= 0 && key == Qt::Key_Up) {
        cancelScrubAndSeek(true);
        focusControl(kProgressIndex);
        return true;
    }
    if (at >= 0 && isSelectKey(key)) {
        runControl(at);
        return true;
    }
    if (glaze::isBackKey(event, focusWidget())) {
        // Back drops an unsent preview, unlike the moves between controls, which send it.
        cancelScrubAndSeek(false);
        _config.onClose();
        return true;
    }
    return false;
}

bool VODBottomSheetState::handleKeyUp(const QKeyEvent& event)
{
    if (!_isScrubRepeating || event.key() != _scrubKey)
        return false;
    const int key = event.key();
    // Select ends the hold only on the control that matches the step's sign: -15 000 goes with
    // Rewind, 30 000 with Fast forward.
    const bool ends = key == Qt::Key_Left || key == Qt::Key_Right ||
                      (isSelectKey(key) && ((_scrubStepMs < 0 && _focusedIndex == VodControlRow::Rewind) ||
                                            (_scrubStepMs > 0 && _focusedIndex == VodControlRow::FastForward)));
    if (ends) {
        stopScrubRepeat();
        // The preview is sought 400 ms after the release, however recent the last held step.
        if (_seekPending)
            _seekDebounceTimer->start(kSeekDebounceMs);
    }
    return ends;
}

// Null for kProgressIndex when the config holds no progress node.
QWidget* VODBottomSheetState::nodeOf(int index) const
{
    if (index == kProgressIndex)
        return _config.progressFocusNode;
    return _row->button(index);
}

// _focusedIndex, not Qt's focus, steers the keys and the highlight, so it moves even when the
// widget is missing or hidden.
void VODBottomSheetState::focusControl(int index)
{
    _focusedIndex = index;
    if (QWidget* node = nodeOf(index); node && node->isVisible())
        node->setFocus(Qt::OtherFocusReason);
    refresh();
}

// Select on a control, or its click (Rewind and Fast forward excepted).
void VODBottomSheetState::runControl(int index)
{
    switch (index) {
        case VodControlRow::PlayPause:
            cancelScrubAndSeek(true);
            playOrPause();
            return;
        case VodControlRow::Stop:
            cancelScrubAndSeek(true);
            if (_services.vodPlayer.stop)
                _services.vodPlayer.stop();
            return;
        case VodControlRow::NextEpisode:
            nextEpisode();
            return;
        default:
            break;
    }
    const std::function<void()>* action = nullptr;
    switch (index) {
        case VodControlRow::Menus:
            action = &_config.onMenus;
            break;
        case VodControlRow::Search:
            action = &_config.onSearch;
            break;
        case VodControlRow::Audio:
            action = &_config.onAudio;
            break;
        case VodControlRow::Subtitles:
            action = &_config.onSubtitles;
            break;
        case VodControlRow::Settings:
            action = &_config.onSettings;
            break;
        default:
            return;
    }
    // Comes before the action, which may close the sheet and with it lose the waiting seek.
    cancelScrubAndSeek(true);
    // The action may close the sheet (and delete it): run a copy.
    if (const std::function<void()> run = *action)
        run();
}

// Unlike Space in handleKeyDown, this leaves the sheet open.
void VODBottomSheetState::playOrPause()
{
    const VodPlayer& player = _services.vodPlayer;
    if (!player.present || !player.present())
        return;
    if (player.isStopped && player.isStopped()) {
        if (player.play)
            player.play();
    } else if (_services.playPause) {
        _services.playPause();
    }
}

void VODBottomSheetState::nextEpisode()
{
    cancelScrubAndSeek(true);
    // Closing removes this sheet: keep what is needed after it.
    const VodPlayer player = _services.vodPlayer;
    const bool plexItem =
        player.isPlexItemPlaying && player.isPlexItemPlaying() && !_services.globals->currentLiveStream;
    const std::function<void()> onClose = _config.onClose;
    onClose();
    if (plexItem) {
        if (player.showPlexNextEpisodeDialog)
            player.showPlexNextEpisodeDialog(false);
    } else if (player.showNextEpisodeDialogIfSeries) {
        player.showNextEpisodeDialogIfSeries();
    }
}

// --- Scrubbing and seeking -------------------------------------------------------------------------------------

void VODBottomSheetState::resetBottomSheetTimer()
{
    if (_host && _host->isOpen())
        _host->resetCloseTimer(_config.onClose);
}

void VODBottomSheetState::handleScrub(qint64 deltaMs)
{
    resetBottomSheetTimer();
    if (_durationMs <= 0)
        return;
    // Steps add up on the preview: from 100 000, two quick steps of 10 000 give 110 000 and then
    // 120 000. The clamp turns 5 000 - 15 000 into 0.
    const qint64 base = _isScrubbing ? _scrubPositionMs : _positionMs;
    const qint64 target = std::clamp<qint64>(base + deltaMs, 0, _durationMs);
    // The second test lets a step against an end count as a scrub as well: at 0 a step back gives
    // 0 again, yet the preview starts.
    if (target != _scrubPositionMs || (!_isScrubbing && deltaMs != 0)) {
        _isScrubbing = true;
        _scrubPositionMs = target;
        refresh();
    }
    _seekPending = true;
    // Each step restarts the wait, so a run of quick steps sends one seek, for the last target.
    _seekDebounceTimer->start(kSeekDebounceMs);
}

void VODBottomSheetState::startScrubRepeat(qint64 stepMs, int key)
{
    resetBottomSheetTimer();
    if (_isScrubRepeating)
        return;
    _isScrubRepeating = true;
    _scrubStepMs = stepMs;
    _scrubKey = key;
    _scrubHoldStartUs = _services.clock->monotonicUs();
    // The first step does not wait, so a short press moves once; the repeats begin after
    // kScrubRepeatDelayMs.
    handleScrub(stepMs);
    _scrubRepeatTimer->start(kScrubRepeatDelayMs);
}

void VODBottomSheetState::onScrubRepeatTick()
{
    resetBottomSheetTimer();
    if (!_isScrubRepeating) {
        stopScrubRepeat();
        return;
    }
    const qint64 secondsHeld = (_services.clock->monotonicUs() - _scrubHoldStartUs) / 1'000'000;
    handleScrub(_scrubStepMs * holdFactor(secondsHeld));
    _scrubRepeatTimer->start(kScrubRepeatIntervalMs);
}

void VODBottomSheetState::stopScrubRepeat()
{
    _scrubRepeatTimer->stop();
    _isScrubRepeating = false;
    _scrubStepMs = 0;
    _scrubKey = 0;
}

void VODBottomSheetState::performSeek()
{
    // However the seek is reached, a held step must not move the preview after the target is
    // taken.
    stopScrubRepeat();
    _seekDebounceTimer->stop();
    if (!_seekPending) {
        if (std::exchange(_isScrubbing, false))
            refresh();
        return;
    }
    const qint64 target = _scrubPositionMs;
    const bool wasPlaying = _services.isPlaying && _services.isPlaying();
    _seekPending = false;
    _isScrubbing = false;
    // The bar stays at the target from now on, without waiting for the player to report it.
    _positionMs = target;
    refresh();
    // Armed before the request, because a refusal inside sendSeek has to take it down again.
    armSeekGuard();
    sendSeek(target, wasPlaying, QStringLiteral("Error performing seek: "), QStringLiteral("vod_seek_error"));
}

// With the position at 60 000 and a waiting preview at 90 000, commit true seeks to 90 000 at once
// and false puts the bar back to 60 000.
void VODBottomSheetState::cancelScrubAndSeek(bool commit)
{
    stopScrubRepeat();
    _seekDebounceTimer->stop();
    if (commit && _seekPending) {
        performSeek();
        return;
    }
    if (_isScrubbing || _seekPending) {
        _isScrubbing = false;
        _seekPending = false;
        _scrubPositionMs = _positionMs;
        refresh();
    }
}

// Until the timer ends poll returns early, so an old position that the player may still report
// cannot pull the bar back. A further seek starts the time anew.
void VODBottomSheetState::armSeekGuard()
{
    _seekGuardActive = true;
    _seekGuardTimer->start(kSeekGuardMs);
}

void VODBottomSheetState::sendSeek(qint64 targetMs, bool wasPlaying, const QString& errorText, const QString& reason)
{
    const VodPlayer& player = _services.vodPlayer;
    // Without a seek function nothing is sent; the guard runs out and the next poll sets the bar
    // again.
    if (!player.seekTo)
        return;
    if (player.seekTo(targetMs)) {
        // A seek while paused starts playback.
        if (!wasPlaying && player.play)
            player.play();
        return;
    }
    _services.globals->logger().logW(errorText + QStringLiteral("the player refused the request"));
    // The guard has to fall before updateProgress, or the poll that brings back the player's
    // position would be skipped.
    _seekGuardActive = false;
    _seekGuardTimer->stop();
    if (_services.bufferingIndicator)
        _services.bufferingIndicator->hide(reason);
    updateProgress();
}

// --- Pointer ---------------------------------------------------------------------------------------------------

qint64 VODBottomSheetState::targetAt(double fraction) const
{
    // A quarter of a duration of 5 400 001 ms is 1 350 000.25 and rounds to 1 350 000.
    return std::llround(static_cast<double>(_durationMs) * fraction);
}

void VODBottomSheetState::onTapped(double fraction)
{
    if (_isDragging || _durationMs <= 0 || _bar->barRect().width() <= 0)
        return;
    // Dropped rather than committed: sending the old preview as well would make two seeks out of
    // one tap.
    cancelScrubAndSeek(false);
    const bool wasPlaying = _services.isPlaying && _services.isPlaying();
    const qint64 target = targetAt(fraction);
    _positionMs = target;
    _scrubPositionMs = target;
    refresh();
    armSeekGuard();
    sendSeek(target, wasPlaying, QStringLiteral("Error performing tap seek: "), QStringLiteral("vod_tap_seek_error"));
}

void VODBottomSheetState::onDragStarted()
{
    if (_durationMs <= 0 || _bar->barRect().width() <= 0)
        return;
    cancelScrubAndSeek(false);
    _isDragging = true;
    // Keeps poll off the bar during the drag. _seekPending stays false, so the debounce timer has
    // no part in it; letting go sends the seek.
    _isScrubbing = true;
    refresh();
}

void VODBottomSheetState::onDragMoved(double fraction)
{
    if (!_isDragging || _durationMs <= 0)
        return;
    const qint64 target = targetAt(fraction);
    if (target != _scrubPositionMs) {
        _scrubPositionMs = target;
        refresh();
    }
}

void VODBottomSheetState::onDragEnded()
{
    if (!_isDragging)
        return;
    const bool wasPlaying = _services.isPlaying && _services.isPlaying();
    const qint64 target = _scrubPositionMs;
    _isDragging = false;
    _isScrubbing = false;
    _positionMs = target;
    refresh();
    armSeekGuard();
    sendSeek(target, wasPlaying, QStringLiteral("Error performing drag seek: "), QStringLiteral("vod_drag_seek_error"));
}

void VODBottomSheetState::onDragCancelled()
{
    if (!_isDragging)
        return;
    _isDragging = false;
    _isScrubbing = false;
    // No seek is sent: the preview goes back to the position held since before the drag.
    _scrubPositionMs = _positionMs;
    refresh();
}

}  // namespace korvid::overlays
