/*
 * Plays a live channel from its provider's archive, at a chosen distance behind the present. The
 * seek entry points refuse a channel without an archive, and all work on the one TimeshiftState
 * held by the player. Rewind and fast forward move the stored position at once and leave the
 * request to a debounced seek, while jumps to a programme or a share of the archive seek directly.
 * Both routes end in seekToTimeshiftTime, which limits the target, turns the mode on if needed and
 * hands the archive address to the player. After that a repeating timer rebuilds the address so
 * that it stays equally far behind live, until exitTimeshiftMode clears the state and can relaunch
 * the live channel.
 */
#include "app/playback/timeshift.h"

#include "app/catalogue/channel_lookup.h"
#include "app/epg/current_program.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/credential_mask.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "app/sources/xstream_utils.h"
#include "glaze/clock.h"
#include "glaze/scope.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid::playback {

namespace {

// Being 64-bit, this also makes the product with the archive length 64-bit; 30 days come to
// 2,592,000,000 ms, which a 32-bit int cannot hold.
constexpr qint64 kDayMs = 86'400'000;

TimeshiftState& timeshiftStateOf(PlaybackServices& window)
{
    return window.player.timeshift;
}

qint64 nowMs(PlaybackServices& window)
{
    return window.clock.nowMs();
}

// Whole seconds from `fromMs` to `toMs`, cut towards zero.
qint64 wholeSeconds(qint64 fromMs, qint64 toMs)
{
    // Callers pass the playing position first and the clock second, so a positive result means
    // behind live. Because of the cut, a position 500 ms ahead of the clock gives 0 and not a
    // negative number.
    return (toMs - fromMs) / 1000;
}

// The archive length counts days, and the limit slides forward with the clock: a target that was
// inside it a moment ago can fall outside later, so callers work it out afresh for each request.
qint64 earliestArchiveMs(PlaybackServices& window, const XChannel& channel)
{
    return nowMs(window) - channel.tvArchiveDuration * kDayMs;
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

// True means refused, so callers return at once on true. The operation name only serves the log
// line.
bool refusedWithoutArchive(PlaybackServices& window, const XChannel& channel, const QString& operation)
{
    if (supportsTimeshift(channel))
        return false;
    window.logger.logI(operation + QStringLiteral(": Channel does not support timeshift"));
    return true;
}

// A timer may be dropped from inside its own timeout: it goes away once the event loop is back.
void dropTimer(std::unique_ptr<glaze::Timer>& timer)
{
    if (!timer)
        return;
    // Stopping first keeps the timer from firing again before the deferred deletion. Releasing it
    // from the unique_ptr leaves the pointer null, so a second drop does nothing and a new timer
    // can be stored straight away.
    timer->stop();
    timer.release()->deleteLater();
}

std::optional<EpgProg> programmeOnAir(PlaybackServices& window, const XChannel& channel)
{
    return onAirProgramme(window.currentProgram, channel);
}

// Rebuilds the address from the clock and the stored offset, and so moves the position along with
// time: with an offset of 600 s, a call at 12:00 aims at 11:50 and a call at 12:01 at 11:51. It
// does not touch the player; only currentUrl and the position change.
void updateTimeshiftUrl(PlaybackServices& window)
{
    TimeshiftState& state = timeshiftStateOf(window);
    try {
        if (!state.timeshiftChannel || !state.timeshiftProvider)
            return;
        qint64 target = nowMs(window) - state.timeshiftOffsetSeconds * 1000;
        // A viewer near the far end of the archive is held at its oldest moment. The offset itself
        // is left as it was.
        if (const qint64 earliest = earliestArchiveMs(window, *state.timeshiftChannel); target < earliest) {
            target = earliest;
            window.logger.logI(QStringLiteral("_updateTimeshiftUrl: Clamped to earliest available time: ") +
                               timeText(target));
        }
        // The address follows live so that a retry starts at the same distance behind it; the resume record keeps
        // the live address.
        window.globals.currentUrl =
            generateTimeshiftURL(window, *state.timeshiftProvider, *state.timeshiftChannel, target);
        // Set only after the address was built, so an exception leaves both the old address and
        // the old position in place.
        state.timeshiftPosition = target;
    } catch (const std::exception& error) {
        window.logger.logI(QStringLiteral("_updateTimeshiftUrl: Error updating URL: ") +
                           QString::fromUtf8(error.what()));
    }
}

void stopTimeshiftUrlUpdateTimer(PlaybackServices& window)
{
    dropTimer(timeshiftStateOf(window).timeshiftUrlUpdateTimer);
}

// Stores the channel and source that updateTimeshiftUrl and onTimeshiftMediaEnded depend on; until
// this has run, both of them do nothing. Any earlier timer is dropped first, so at most one
// refresh timer runs.
void startTimeshiftUrlUpdateTimer(PlaybackServices& window, const XChannel& channel, const ProviderDetails& source)
{
    TimeshiftState& state = timeshiftStateOf(window);
    stopTimeshiftUrlUpdateTimer(window);
    state.timeshiftChannel = channel;
    state.timeshiftProvider = source;
    state.timeshiftUrlUpdateTimer = window.clock.createTimer();
    glaze::Timer* timer = state.timeshiftUrlUpdateTimer.get();
    // The timer is its own context object, so the connection ends with it. The lambda holds a
    // reference to window, which must therefore outlive the timer.
    QObject::connect(timer, &glaze::Timer::timeout, timer, [&window] {
        TimeshiftState& current = timeshiftStateOf(window);
        // Covers a tick that arrives after the mode was left or its channel cleared: the timer
        // then removes itself from inside its own timeout, which dropTimer allows for.
        if (!current.timeshiftModeActive || !current.timeshiftChannel || !current.timeshiftProvider) {
            stopTimeshiftUrlUpdateTimer(window);
            return;
        }
        updateTimeshiftUrl(window);
    });
    timer->start(kTimeshiftUrlRefreshMs);
    window.logger.logI(QStringLiteral("Started timeshift URL update timer (updates every minute)"));
}

// Forgets the waiting request and its timer together, so no timer is left to fire for an empty
// request. It leaves timeshiftSeekInProgress alone, since a running flush still owns that flag.
void clearPendingSeek(TimeshiftState& state)
{
    dropTimer(state.pendingTimeshiftSeekTimer);
    state.hasPendingTimeshiftSeek = false;
    state.pendingTimeshiftExactTime.reset();
    state.pendingTimeshiftServerTime.reset();
    state.pendingTimeshiftChannel.reset();
    state.pendingTimeshiftProvider.reset();
}

// Carries out the latest debounced request, one flush at a time. A second call during a running
// seek returns without touching the pending fields, which the loop of the first call then picks
// up.
QCoro::Task<> flushPendingTimeshiftSeek(PlaybackServices& window)
{
    TimeshiftState& state = timeshiftStateOf(window);
    if (state.timeshiftSeekInProgress) {
        window.logger.logI(QStringLiteral("_flushPendingTimeshiftSeek: Seek already in progress, skipping"));
        co_return;
    }
    dropTimer(state.pendingTimeshiftSeekTimer);
    if (!state.hasPendingTimeshiftSeek || !state.pendingTimeshiftChannel || !state.pendingTimeshiftProvider ||
        !state.pendingTimeshiftServerTime)
        co_return;
    state.timeshiftSeekInProgress = true;
    // Presses made while a seek runs are taken at once by the next pass, without another debounce.
    do {
        // The request is copied out before it is cleared, because the seek below suspends and a
        // new press may fill the same fields meanwhile. The loop condition sees such a press
        // through hasPendingTimeshiftSeek.
        const std::optional<qint64> exact = state.pendingTimeshiftExactTime;
        const std::optional<qint64> server = state.pendingTimeshiftServerTime;
        const std::optional<XChannel> channel = state.pendingTimeshiftChannel;
        const std::optional<ProviderDetails> source = state.pendingTimeshiftProvider;
        clearPendingSeek(state);
        if (!channel || !source || !server)
            break;
        try {
            co_await seekToTimeshiftTime(window, *server, *channel, *source);
            startTimeshiftUrlUpdateTimer(window, *channel, *source);
            state.timeshiftPosition = exact;
        } catch (const std::exception& error) {
            window.logger.logE(QStringLiteral("_flushPendingTimeshiftSeek: Error performing debounced seek: ") +
                               QString::fromUtf8(error.what()));
        }
        // A press made during the seek has started its own debounce timer. The next pass serves
        // that press at once, so its timer must not fire as well.
        dropTimer(state.pendingTimeshiftSeekTimer);
    } while (state.hasPendingTimeshiftSeek);
    state.timeshiftSeekInProgress = false;
}

// Each call overwrites the previous request and restarts the wait, so a burst of presses ends in a
// single seek to the last target. The exact time is kept for the displayed position, the server
// time for the address.
void scheduleDebouncedTimeshiftSeek(PlaybackServices& window, qint64 exactMs, const ProviderDetails& source,
                                    qint64 serverMs, const XChannel& channel)
{
    TimeshiftState& state = timeshiftStateOf(window);
    state.pendingTimeshiftExactTime = exactMs;
    state.pendingTimeshiftServerTime = serverMs;
    state.pendingTimeshiftChannel = channel;
    state.pendingTimeshiftProvider = source;
    state.hasPendingTimeshiftSeek = true;
    dropTimer(state.pendingTimeshiftSeekTimer);
    state.pendingTimeshiftSeekTimer = window.clock.createTimer();
    glaze::Timer* timer = state.pendingTimeshiftSeekTimer.get();
    timer->setSingleShot(true);
    // The timeout only starts the coroutine; the flush itself drops this timer, which is why
    // deletion has to be deferred.
    QObject::connect(timer, &glaze::Timer::timeout, timer,
                     [&window] { window.start(flushPendingTimeshiftSeek(window)); });
    timer->start(kTimeshiftSeekDebounceMs);
}

// Seeks to a programme start or an archive share and keeps the address current from there.
QCoro::Task<bool> jumpTo(PlaybackServices& window, qint64 exactMs, XChannel channel, ProviderDetails source)
{
    // While the mode is on, offset and position keep the exact moment and the request goes to the
    // start of its minute: for 12:34:56 the player is sent to 12:34:00. Channel and source are
    // taken by value because the coroutine still needs them after it suspends.
    TimeshiftState& state = timeshiftStateOf(window);
    state.timeshiftOffsetSeconds = wholeSeconds(exactMs, nowMs(window));
    state.timeshiftPosition = exactMs;
    const bool sought = co_await seekToTimeshiftTime(window, roundToMinuteBoundary(exactMs), channel, source);
    startTimeshiftUrlUpdateTimer(window, channel, source);
    co_return sought;
}

}  // namespace

bool supportsTimeshift(const XChannel& channel)
{
    return channel.hasArchive();
}

// Always goes down, never to the nearest minute: 20:15:59 becomes 20:15:00. The archive address
// carries no seconds, so this is the finest step a request can express.
qint64 roundToMinuteBoundary(qint64 timeMs)
{
    QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    const QTime time = local.time();
    local.setTime(QTime(time.hour(), time.minute()));
    return local.toMSecsSinceEpoch();
}

// Builds base/minutes/start/stream id plus an extension chosen by the source's hls flag. The start
// is written in UTC, whatever the local time zone.
QString generateTimeshiftURL(PlaybackServices& window, const ProviderDetails& source, const XChannel& channel,
                             qint64 targetMs)
{
    qint64 minutes = kTimeshiftFallbackMinutes;
    // Programme times are in seconds, and the length is rounded up to whole minutes: 1801 s gives
    // 31. A programme whose end is not after its start is ignored and the fallback length stays.
    if (const std::optional<EpgProg> programme = programmeOnAir(window, channel);
        programme && programme->end > programme->start)
        minutes = (programme->end - programme->start + 59) / 60;
    // The stretch must reach at least to the present, or playback would stop short of it. With a
    // 30-minute programme and a target 90 minutes and 1 ms back, the result is 91 minutes; a
    // target in the future leaves the length unchanged.
    const qint64 sinceTarget = nowMs(window) - targetMs;
    if (sinceTarget > 0)
        minutes = std::max(minutes, (sinceTarget + 59'999) / 60'000);
    const QString time =
        QDateTime::fromMSecsSinceEpoch(targetMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    return XStreamUtils::getStreamURLBase(source, QStringLiteral("timeshift")) + u'/' + QString::number(minutes) +
           u'/' + time + u'/' + QString::number(channel.streamId) +
           (source.hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
}

QCoro::Task<> startTimeshiftMode(PlaybackServices& window, XChannel channel)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("startTimeshiftMode")))
        co_return;
    TimeshiftState& state = timeshiftStateOf(window);
    Globals& globals = window.globals;
    // The live address is noted only while none is held, so calling this again in the same session
    // keeps the first one. currentUrl is the substitute when no provider is known or liveAddress
    // gives nothing.
    if (state.liveUrl.isEmpty()) {
        state.liveUrl =
            globals.currentProviderDetails ? liveAddress(*globals.currentProviderDetails, channel) : QString();
        if (state.liveUrl.isEmpty())
            state.liveUrl = globals.currentUrl;
    }
    state.timeshiftModeActive = true;
    window.player.isInTimeshiftMode = true;
    // Entering the mode puts the position at live with no offset. A caller that wants another
    // position has to set it after this call, or it is overwritten here.
    state.timeshiftPosition = nowMs(window);
    state.timeshiftOffsetSeconds = 0;
    if (NativeAppCommunication* comm = window.channelClient()) {
        auto telling = glaze::withinScope(window.scope, comm->updateTimeshiftState(true));
        co_await std::move(telling);
    }
}

// Returns false only when the mode was not on; true means it was left, whether or not anything was
// relaunched.
QCoro::Task<bool> exitTimeshiftMode(PlaybackServices& window, TimeshiftExit exit)
{
    TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive)
        co_return false;
    // Everything is stopped and reset before the first suspension, so a call that arrives while
    // the client is being told finds the mode already off. The live address is moved into a local
    // because the relaunch below may still need it.
    cancelPendingTimeshiftSeek(window);
    stopTimeshiftUrlUpdateTimer(window);
    const QString liveUrl = std::exchange(state.liveUrl, QString());
    state.timeshiftModeActive = false;
    window.player.isInTimeshiftMode = false;
    state.timeshiftPosition.reset();
    state.timeshiftOffsetSeconds = 0;
    state.timeshiftChannel.reset();
    state.timeshiftProvider.reset();
    if (NativeAppCommunication* comm = window.channelClient()) {
        auto telling = glaze::withinScope(window.scope, comm->updateTimeshiftState(false));
        co_await std::move(telling);
    }
    Globals& globals = window.globals;
    // Without a wish to relaunch, a current address or a live stream, the work ends with the state
    // reset.
    if (exit == TimeshiftExit::withoutRelaunch || globals.currentUrl.isEmpty() || !globals.currentLiveStream)
        co_return true;
    std::optional<ExtendedChannelInfo> channel = getChannelInCategory(
        globals.p, globals.currentProviderName, globals.currentCategoryIndex, globals.currentStreamId);
    // A full launch needs both the channel in its category and a provider that is still
    // configured. If either is gone, the last address is relaunched instead.
    if (channel && globals.pds.find(globals.currentProviderName)) {
        co_await launchVideo(window, std::move(*channel));
        co_return true;
    }
    window.logger.logI(QStringLiteral("exitTimeshiftMode: Could not find current channel, using fallback relaunch"));
    // The refreshed address is an archive point: leaving plays the channel's live address instead.
    if (!liveUrl.isEmpty())
        globals.currentUrl = liveUrl;
    co_await relaunchLastVideoURL(window);
    co_return true;
}

void cancelPendingTimeshiftSeek(PlaybackServices& window)
{
    TimeshiftState& state = timeshiftStateOf(window);
    if (state.hasPendingTimeshiftSeek)
        window.logger.logI(QStringLiteral("cancelPendingTimeshiftSeek: Clearing pending debounced timeshift seek"));
    clearPendingSeek(state);
}

// Moves the player to an archive point, after limiting the target to the span from the oldest
// archived moment to now. True means the request went through to the end, which is also the result
// when there is no client to tell.
QCoro::Task<bool> seekToTimeshiftTime(PlaybackServices& window, qint64 targetMs, XChannel channel,
                                      ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("seekToTimeshiftTime")))
        co_return false;
    // A direct seek replaces a waiting one; otherwise the older debounced target would fire later
    // and pull playback away from this one.
    clearPendingSeek(timeshiftStateOf(window));
    const qint64 earliest = earliestArchiveMs(window, channel);
    if (targetMs < earliest) {
        targetMs = earliest;
        window.logger.logI(QStringLiteral("seekToTimeshiftTime: Target time too early, clamping to ") +
                           timeText(targetMs));
    }
    targetMs = std::min(targetMs, nowMs(window));
    // The mode has to start before currentUrl is overwritten, because startTimeshiftMode may save
    // currentUrl as the live address to return to.
    if (!timeshiftStateOf(window).timeshiftModeActive)
        co_await startTimeshiftMode(window, channel);
    const QString address = generateTimeshiftURL(window, source, channel, targetMs);
    // A retry replays what plays now, the archive point included.
    window.globals.currentUrl = address;
    if (NativeAppCommunication* comm = window.channelClient()) {
        auto switching = glaze::withinScope(window.scope, comm->setMedia(address));
        co_await std::move(switching);
    }
    co_return true;
}

QCoro::Task<bool> seekTimeshiftTo(PlaybackServices& window, qint64 targetMs, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("seekTimeshiftTo")))
        co_return false;
    // Started before the jump because starting resets position and offset to live, while jumpTo
    // sets both to the target.
    if (!timeshiftStateOf(window).timeshiftModeActive)
        co_await startTimeshiftMode(window, channel);
    const qint64 target = std::clamp(targetMs, earliestArchiveMs(window, channel), nowMs(window));
    co_return co_await jumpTo(window, target, channel, source);
}

// Returns true once the seek is scheduled, not once it has happened. Presses add up because each
// counts from the stored position: three calls of 30 s within the debounce time lead to one seek
// 90 s back.
QCoro::Task<bool> rewindTimeshift(PlaybackServices& window, int seconds, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("rewindTimeshift")))
        co_return false;
    TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive)
        co_await startTimeshiftMode(window, channel);
    if (!state.timeshiftPosition)
        state.timeshiftPosition = nowMs(window);
    const qint64 exact = *state.timeshiftPosition - qint64{seconds} * 1000;
    state.timeshiftOffsetSeconds = wholeSeconds(exact, nowMs(window));
    state.timeshiftPosition = exact;
    scheduleDebouncedTimeshiftSeek(window, exact, source, roundToMinuteBoundary(exact), channel);
    co_return true;
}

// Moves 30 s towards live through the same debounced seek as rewinding, and never turns the mode
// on by itself.
QCoro::Task<bool> fastForwardTimeshift(PlaybackServices& window, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("fastForwardTimeshift")))
        co_return false;
    TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive || !state.timeshiftPosition) {
        window.logger.logI(QStringLiteral("fastForwardTimeshift: Not in timeshift mode"));
        co_return false;
    }
    const qint64 now = nowMs(window);
    // The last move reached live (or nothing moved yet): there is nothing to go forward to.
    if (state.timeshiftOffsetSeconds == 0) {
        window.logger.logI(QStringLiteral("fastForwardTimeshift: Already at the live position"));
        co_return false;
    }
    qint64 exact = *state.timeshiftPosition + 30'000;
    qint64 server = roundToMinuteBoundary(exact);
    state.timeshiftOffsetSeconds = wholeSeconds(exact, now);
    // The step went past live. From 20 s behind, 30 s forward gives an offset of -10, so the
    // position becomes now and the offset 0, and the next press is turned away above.
    if (state.timeshiftOffsetSeconds < 0) {
        state.timeshiftOffsetSeconds = 0;
        exact = now;
        server = roundToMinuteBoundary(now);
        window.logger.logI(QStringLiteral("fastForwardTimeshift: Clamped to live position"));
    }
    state.timeshiftPosition = exact;
    scheduleDebouncedTimeshiftSeek(window, exact, source, server, channel);
    co_return true;
}

// The fraction runs from 0, the oldest archived moment, to 1, the present.
QCoro::Task<bool> jumpToTimeshiftPosition(PlaybackServices& window, XChannel channel, ProviderDetails source,
                                          double fraction)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("jumpToTimeshiftPosition")))
        co_return false;
    // NaN needs its own case because std::clamp would pass it on, and std::llround has no defined
    // result for it.
    const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const qint64 start = earliestArchiveMs(window, channel);
    const qint64 windowSeconds = wholeSeconds(start, nowMs(window));
    // With a two-day archive the span is 172,800 s; a share of 0.25 lands 43,200 s after its
    // start, which is 36 hours behind live.
    const qint64 exact = start + std::llround(static_cast<double>(windowSeconds) * share) * 1000;
    co_return co_await jumpTo(window, exact, channel, source);
}

QCoro::Task<bool> jumpToCurrentProgramStart(PlaybackServices& window, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("jumpToCurrentProgramStart")))
        co_return false;
    try {
        const std::optional<EpgProg> programme = programmeOnAir(window, channel);
        if (!programme) {
            window.logger.logI(QStringLiteral("jumpToCurrentProgramStart: No EPG data available, using fallback"));
            // The fallback goes 30 minutes back from the stored position, not from the present.
            // The co_await stays inside the try block so that an error in the seek is caught here
            // too.
            co_return co_await rewindTimeshift(window, 1800, channel, source);
        }
        co_return co_await jumpTo(window, programme->start * 1000, channel, source);
    } catch (const std::exception& error) {
        window.logger.logI(QStringLiteral("jumpToCurrentProgramStart: Error: ") +
                           maskCredentials(QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<bool> jumpToPreviousProgramStart(PlaybackServices& window, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(window, channel, QStringLiteral("jumpToPreviousProgramStart")))
        co_return false;
    try {
        const qint64 nowSeconds = nowMs(window) / 1000;
        std::optional<EpgProg> previous;
        // Searching from the back finds the programme that ended last, provided the list is in
        // time order. It is measured against the clock and not against the position being watched,
        // so calling again during the same broadcast picks the same programme.
        if (const auto* programmes = window.globals.p.epgProgs.find(channel.epgChannelId)) {
            const auto found = std::find_if(programmes->rbegin(), programmes->rend(),
                                            [&](const EpgProg& programme) { return programme.end < nowSeconds; });
            if (found != programmes->rend())
                previous = *found;
        }
        // The start must lie inside the archive. A programme that began before the limit is not
        // cut to fit; the one-hour rewind is used instead.
        if (previous && previous->start * 1000 > earliestArchiveMs(window, channel))
            co_return co_await jumpTo(window, previous->start * 1000, channel, source);
        if (previous)
            window.logger.logI(
                QStringLiteral("jumpToPreviousProgramStart: Previous program is outside timeshift range"));
        window.logger.logI(
            QStringLiteral("jumpToPreviousProgramStart: No suitable previous program found, using fallback"));
        co_return co_await rewindTimeshift(window, 3600, channel, source);
    } catch (const std::exception& error) {
        window.logger.logI(QStringLiteral("jumpToPreviousProgramStart: Error: ") +
                           maskCredentials(QString::fromUtf8(error.what())));
    }
    co_return false;
}

// Gives 0 when the mode is off, the same value as at live, so it cannot tell the two apart.
qint64 getCurrentTimeshiftPositionSeconds(PlaybackServices& window)
{
    const TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return 0;
    return wholeSeconds(*state.timeshiftPosition, nowMs(window));
}

QString getCurrentTimeshiftPositionString(PlaybackServices& window)
{
    const TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return QStringLiteral("LIVE");
    return timeshiftPositionText(wholeSeconds(*state.timeshiftPosition, nowMs(window)));
}

// Picks the two largest useful units and cuts the rest: 29 gives LIVE, 45 gives -45s, 120 gives
// -2m, 90 gives -1m 30s, 3700 gives -1h 1m and 90000 gives -1d 1h. Negative values also read as
// LIVE.
QString timeshiftPositionText(qint64 behind)
{
    if (behind < 30)
        return QStringLiteral("LIVE");
    if (behind < 60)
        return QStringLiteral("-%1s").arg(behind);
    if (behind < 3600) {
        const qint64 seconds = behind % 60;
        return seconds == 0 ? QStringLiteral("-%1m").arg(behind / 60)
                            : QStringLiteral("-%1m %2s").arg(behind / 60).arg(seconds);
    }
    if (behind < 24 * 3600)
        return QStringLiteral("-%1h %2m").arg(behind / 3600).arg(behind % 3600 / 60);
    return QStringLiteral("-%1d %2h").arg(behind / 86400).arg(behind % 86400 / 3600);
}

// Describes the programme at the watched position, not the one on air now. The text is empty when
// the mode is off, the channel has no guide data or no programme covers that moment.
QString getCurrentProgramInfo(PlaybackServices& window, const XChannel& channel)
{
    const TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return {};
    const qint64 at = *state.timeshiftPosition / 1000;
    const auto* programmes = window.globals.p.epgProgs.find(channel.epgChannelId);
    if (!programmes)
        return {};
    const auto found = std::find_if(programmes->begin(), programmes->end(), [at](const EpgProg& programme) {
        // The end is exclusive, so at a boundary the following programme is chosen. A match also
        // has an end later than its start, which keeps the division below from dividing by zero.
        return programme.start <= at && at < programme.end;
    });
    if (found == programmes->end())
        return {};
    // From 1000 to 4600 with the position at 1900, 900 of 3600 seconds have passed, which shows as
    // 25%.
    const double share =
        100.0 * static_cast<double>(at - found->start) / static_cast<double>(found->end - found->start);
    return QStringLiteral("%1 (%2%)").arg(found->title).arg(std::llround(std::clamp(share, 0.0, 100.0)));
}

// An archive address covers a fixed number of minutes and so runs out. A fresh one at the same
// distance behind live lets playback go on; if building it fails, the error is logged and the
// previous address is set again.
QCoro::Task<> onTimeshiftMediaEnded(PlaybackServices& window)
{
    const TimeshiftState& state = timeshiftStateOf(window);
    if (!state.timeshiftModeActive || !state.timeshiftChannel || !state.timeshiftProvider)
        co_return;
    window.logger.logI(QStringLiteral("Timeshift archive ended: playing on from the refreshed address"));
    updateTimeshiftUrl(window);
    if (NativeAppCommunication* comm = window.channelClient())
        co_await comm->setMedia(window.globals.currentUrl);
}

}  // namespace korvid::playback
