#include "app/playback/timeshift.h"

#include "app/browse/navigation_drawer.h"
#include "app/epg/epg_services.h"
#include "app/foundation/globals.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/playback/native_app_communication.h"
#include "app/sources/uri_component.h"
#include "glaze/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid::playback {

namespace {

constexpr qint64 kDayMs = 86'400'000;

TimeshiftState& stateOf(shell::App& app)
{
    return app.playerGlobals().timeshift;
}

qint64 nowMs(shell::App& app)
{
    return app.clock().nowMs();
}

// Whole seconds from `fromMs` to `toMs`, cut towards zero.
qint64 wholeSeconds(qint64 fromMs, qint64 toMs)
{
    return (toMs - fromMs) / 1000;
}

qint64 earliestArchiveMs(shell::App& app, const XChannel& channel)
{
    return nowMs(app) - channel.tvArchiveDuration * kDayMs;
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

bool refusedWithoutArchive(shell::App& app, const XChannel& channel, const QString& operation)
{
    if (supportsTimeshift(channel))
        return false;
    app.logger().logI(operation + QStringLiteral(": Channel does not support timeshift"));
    return true;
}

// A timer may be dropped from inside its own timeout: it goes away once the event loop is back.
void dropTimer(std::unique_ptr<glaze::Timer>& timer)
{
    if (!timer)
        return;
    timer->stop();
    timer.release()->deleteLater();
}

std::optional<EpgProg> programmeOnAir(shell::App& app, const XChannel& channel)
{
    return LV::getFullEpg([&app](const QString& id) { return app.epg().cache.getCurrentProgram(id); }, channel);
}

void updateTimeshiftUrl(shell::App& app)
{
    TimeshiftState& state = stateOf(app);
    try {
        if (!state.timeshiftChannel || !state.timeshiftProvider)
            return;
        qint64 target = nowMs(app) - state.timeshiftOffsetSeconds * 1000;
        if (const qint64 earliest = earliestArchiveMs(app, *state.timeshiftChannel); target < earliest) {
            target = earliest;
            app.logger().logI(QStringLiteral("_updateTimeshiftUrl: Clamped to earliest available time: ") +
                              timeText(target));
        }
        // The address follows live so that a retry starts at the same distance behind it; the resume record keeps
        // the live address.
        app.globals().currentUrl = generateTimeshiftURL(app, *state.timeshiftProvider, *state.timeshiftChannel, target);
        state.timeshiftPosition = target;
    } catch (const std::exception& error) {
        app.logger().logI(QStringLiteral("_updateTimeshiftUrl: Error updating URL: ") +
                          QString::fromUtf8(error.what()));
    }
}

void stopTimeshiftUrlUpdateTimer(shell::App& app)
{
    dropTimer(stateOf(app).timeshiftUrlUpdateTimer);
}

void startTimeshiftUrlUpdateTimer(shell::App& app, const XChannel& channel, const ProviderDetails& source)
{
    TimeshiftState& state = stateOf(app);
    stopTimeshiftUrlUpdateTimer(app);
    state.timeshiftChannel = channel;
    state.timeshiftProvider = source;
    state.timeshiftUrlUpdateTimer = app.clock().createTimer();
    glaze::Timer* timer = state.timeshiftUrlUpdateTimer.get();
    QObject::connect(timer, &glaze::Timer::timeout, timer, [&app] {
        TimeshiftState& current = stateOf(app);
        if (!current.timeshiftModeActive || !current.timeshiftChannel || !current.timeshiftProvider) {
            stopTimeshiftUrlUpdateTimer(app);
            return;
        }
        updateTimeshiftUrl(app);
    });
    timer->start(kTimeshiftUrlRefreshMs);
    app.logger().logI(QStringLiteral("Started timeshift URL update timer (updates every minute)"));
}

void clearPendingSeek(TimeshiftState& state)
{
    dropTimer(state.pendingTimeshiftSeekTimer);
    state.hasPendingTimeshiftSeek = false;
    state.pendingTimeshiftExactTime.reset();
    state.pendingTimeshiftServerTime.reset();
    state.pendingTimeshiftChannel.reset();
    state.pendingTimeshiftProvider.reset();
}

QCoro::Task<> flushPendingTimeshiftSeek(shell::App& app)
{
    TimeshiftState& state = stateOf(app);
    if (state.timeshiftSeekInProgress) {
        app.logger().logI(QStringLiteral("_flushPendingTimeshiftSeek: Seek already in progress, skipping"));
        co_return;
    }
    dropTimer(state.pendingTimeshiftSeekTimer);
    if (!state.hasPendingTimeshiftSeek || !state.pendingTimeshiftChannel || !state.pendingTimeshiftProvider ||
        !state.pendingTimeshiftServerTime)
        co_return;
    std::weak_ptr<void> alive = app.aliveToken();
    state.timeshiftSeekInProgress = true;
    // Presses made while a seek runs are taken at once by the next pass, without another debounce.
    do {
        const std::optional<qint64> exact = state.pendingTimeshiftExactTime;
        const std::optional<qint64> server = state.pendingTimeshiftServerTime;
        const std::optional<XChannel> channel = state.pendingTimeshiftChannel;
        const std::optional<ProviderDetails> source = state.pendingTimeshiftProvider;
        clearPendingSeek(state);
        if (!channel || !source || !server)
            break;
        try {
            co_await seekToTimeshiftTime(app, *server, *channel, *source);
            if (alive.expired())
                co_return;
            startTimeshiftUrlUpdateTimer(app, *channel, *source);
            state.timeshiftPosition = exact;
        } catch (const std::exception& error) {
            if (alive.expired())
                co_return;
            app.logger().logE(QStringLiteral("_flushPendingTimeshiftSeek: Error performing debounced seek: ") +
                              QString::fromUtf8(error.what()));
        }
        dropTimer(state.pendingTimeshiftSeekTimer);
    } while (state.hasPendingTimeshiftSeek);
    state.timeshiftSeekInProgress = false;
}

void scheduleDebouncedTimeshiftSeek(shell::App& app, qint64 exactMs, const ProviderDetails& source, qint64 serverMs,
                                    const XChannel& channel)
{
    TimeshiftState& state = stateOf(app);
    state.pendingTimeshiftExactTime = exactMs;
    state.pendingTimeshiftServerTime = serverMs;
    state.pendingTimeshiftChannel = channel;
    state.pendingTimeshiftProvider = source;
    state.hasPendingTimeshiftSeek = true;
    dropTimer(state.pendingTimeshiftSeekTimer);
    state.pendingTimeshiftSeekTimer = app.clock().createTimer();
    glaze::Timer* timer = state.pendingTimeshiftSeekTimer.get();
    timer->setSingleShot(true);
    QObject::connect(timer, &glaze::Timer::timeout, timer,
                     [&app] { app.startInMainScope(flushPendingTimeshiftSeek(app)); });
    timer->start(kTimeshiftSeekDebounceMs);
}

// Seeks to a programme start or an archive share and keeps the address current from there.
QCoro::Task<> jumpTo(shell::App& app, qint64 exactMs, XChannel channel, ProviderDetails source)
{
    TimeshiftState& state = stateOf(app);
    state.timeshiftOffsetSeconds = wholeSeconds(exactMs, nowMs(app));
    state.timeshiftPosition = exactMs;
    std::weak_ptr<void> alive = app.aliveToken();
    co_await seekToTimeshiftTime(app, roundToMinuteBoundary(exactMs), channel, source);
    if (!alive.expired())
        startTimeshiftUrlUpdateTimer(app, channel, source);
}

const XChannel* findChannel(Globals& globals, const QString& providerName, const QString& categoryId, qint64 streamId)
{
    const auto* categories = globals.p.chans.find(providerName);
    const auto* channels = categories ? categories->find(categoryId) : nullptr;
    if (!channels)
        return nullptr;
    const auto found = std::find_if(channels->begin(), channels->end(),
                                    [&](const XChannel& channel) { return channel.streamId == streamId; });
    return found == channels->end() ? nullptr : &*found;
}

}  // namespace

bool supportsTimeshift(const XChannel& channel)
{
    return channel.tvArchive == 1 && channel.tvArchiveDuration > 0;
}

qint64 roundToMinuteBoundary(qint64 timeMs)
{
    QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    const QTime time = local.time();
    local.setTime(QTime(time.hour(), time.minute()));
    return local.toMSecsSinceEpoch();
}

QString generateTimeshiftURL(shell::App& app, const ProviderDetails& source, const XChannel& channel, qint64 targetMs)
{
    QString base = source.url;
    if (base.endsWith(u'/'))
        base.chop(1);
    qint64 minutes = kTimeshiftFallbackMinutes;
    if (const std::optional<EpgProg> programme = programmeOnAir(app, channel);
        programme && programme->end > programme->start)
        minutes = (programme->end - programme->start + 59) / 60;
    const qint64 sinceTarget = nowMs(app) - targetMs;
    if (sinceTarget > 0)
        minutes = std::max(minutes, (sinceTarget + 59'999) / 60'000);
    const QString time =
        QDateTime::fromMSecsSinceEpoch(targetMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    return base + QStringLiteral("/timeshift/") + encodeUriComponent(source.username) + u'/' +
           encodeUriComponent(source.password) + u'/' + QString::number(minutes) + u'/' + time + u'/' +
           QString::number(channel.streamId) + (source.hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
}

QCoro::Task<> startTimeshiftMode(shell::App& app, XChannel channel)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("startTimeshiftMode")))
        co_return;
    TimeshiftState& state = stateOf(app);
    Globals& globals = app.globals();
    if (state.liveUrl.isEmpty()) {
        state.liveUrl =
            globals.currentProviderDetails ? liveAddress(*globals.currentProviderDetails, channel) : QString();
        if (state.liveUrl.isEmpty())
            state.liveUrl = globals.currentUrl;
    }
    state.timeshiftModeActive = true;
    app.playerGlobals().isInTimeshiftMode = true;
    state.timeshiftPosition = nowMs(app);
    state.timeshiftOffsetSeconds = 0;
    if (shell::NativeAppCommunication* comm = app.naCommModel())
        co_await comm->updateTimeshiftState(true);
}

QCoro::Task<> exitTimeshiftMode(shell::App& app, TimeshiftExit exit)
{
    TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive)
        co_return;
    cancelPendingTimeshiftSeek(app);
    stopTimeshiftUrlUpdateTimer(app);
    const QString liveUrl = std::exchange(state.liveUrl, QString());
    state.timeshiftModeActive = false;
    app.playerGlobals().isInTimeshiftMode = false;
    state.timeshiftPosition.reset();
    state.timeshiftOffsetSeconds = 0;
    state.timeshiftChannel.reset();
    state.timeshiftProvider.reset();
    std::weak_ptr<void> alive = app.aliveToken();
    if (shell::NativeAppCommunication* comm = app.naCommModel()) {
        co_await comm->updateTimeshiftState(false);
        if (alive.expired())
            co_return;
    }
    Globals& globals = app.globals();
    if (exit == TimeshiftExit::withoutRelaunch || globals.currentUrl.isEmpty() || !globals.currentLiveStream)
        co_return;
    const XChannel* channel =
        findChannel(globals, globals.currentProviderName, globals.currentCategoryIndex, globals.currentStreamId);
    if (channel && globals.pds.find(globals.currentProviderName)) {
        co_await launchVideo(app, globals.currentProviderName, *channel, globals.currentCategoryIndex);
        co_return;
    }
    app.logger().logI(QStringLiteral("exitTimeshiftMode: Could not find current channel, using fallback relaunch"));
    // The refreshed address is an archive point: leaving plays the channel's live address instead.
    if (!liveUrl.isEmpty())
        globals.currentUrl = liveUrl;
    co_await relaunchLastVideoURL(app);
}

void cancelPendingTimeshiftSeek(shell::App& app)
{
    TimeshiftState& state = stateOf(app);
    if (state.hasPendingTimeshiftSeek)
        app.logger().logI(QStringLiteral("cancelPendingTimeshiftSeek: Clearing pending debounced timeshift seek"));
    clearPendingSeek(state);
}

QCoro::Task<> seekToTimeshiftTime(shell::App& app, qint64 targetMs, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("seekToTimeshiftTime")))
        co_return;
    clearPendingSeek(stateOf(app));
    const qint64 earliest = earliestArchiveMs(app, channel);
    if (targetMs < earliest) {
        targetMs = earliest;
        app.logger().logI(QStringLiteral("seekToTimeshiftTime: Target time too early, clamping to ") +
                          timeText(targetMs));
    }
    targetMs = std::min(targetMs, nowMs(app));
    std::weak_ptr<void> alive = app.aliveToken();
    if (!stateOf(app).timeshiftModeActive) {
        co_await startTimeshiftMode(app, channel);
        if (alive.expired())
            co_return;
    }
    const QString address = generateTimeshiftURL(app, source, channel, targetMs);
    // A retry replays what plays now, the archive point included.
    app.globals().currentUrl = address;
    if (shell::NativeAppCommunication* comm = app.naCommModel())
        co_await comm->setMedia(address);
}

QCoro::Task<> rewindTimeshift(shell::App& app, int seconds, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("rewindTimeshift")))
        co_return;
    TimeshiftState& state = stateOf(app);
    std::weak_ptr<void> alive = app.aliveToken();
    if (!state.timeshiftModeActive) {
        co_await startTimeshiftMode(app, channel);
        if (alive.expired())
            co_return;
    }
    if (!state.timeshiftPosition)
        state.timeshiftPosition = nowMs(app);
    const qint64 exact = *state.timeshiftPosition - qint64{seconds} * 1000;
    state.timeshiftOffsetSeconds = wholeSeconds(exact, nowMs(app));
    state.timeshiftPosition = exact;
    scheduleDebouncedTimeshiftSeek(app, exact, source, roundToMinuteBoundary(exact), channel);
}

QCoro::Task<> fastForwardTimeshift(shell::App& app, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("fastForwardTimeshift")))
        co_return;
    TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive || !state.timeshiftPosition) {
        app.logger().logI(QStringLiteral("fastForwardTimeshift: Not in timeshift mode"));
        co_return;
    }
    const qint64 now = nowMs(app);
    qint64 exact = *state.timeshiftPosition + 30'000;
    qint64 server = roundToMinuteBoundary(exact);
    state.timeshiftOffsetSeconds = wholeSeconds(exact, now);
    if (state.timeshiftOffsetSeconds < 0) {
        state.timeshiftOffsetSeconds = 0;
        exact = now;
        server = roundToMinuteBoundary(now);
        app.logger().logI(QStringLiteral("fastForwardTimeshift: Clamped to live position"));
    }
    state.timeshiftPosition = exact;
    scheduleDebouncedTimeshiftSeek(app, exact, source, server, channel);
}

QCoro::Task<> jumpToTimeshiftPosition(shell::App& app, XChannel channel, ProviderDetails source, double fraction)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("jumpToTimeshiftPosition")))
        co_return;
    const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const qint64 start = earliestArchiveMs(app, channel);
    const qint64 windowSeconds = wholeSeconds(start, nowMs(app));
    const qint64 exact = start + std::llround(static_cast<double>(windowSeconds) * share) * 1000;
    co_await jumpTo(app, exact, channel, source);
}

QCoro::Task<> jumpToCurrentProgramStart(shell::App& app, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("jumpToCurrentProgramStart")))
        co_return;
    try {
        const std::optional<EpgProg> programme = programmeOnAir(app, channel);
        if (!programme) {
            app.logger().logI(QStringLiteral("jumpToCurrentProgramStart: No EPG data available, using fallback"));
            co_await rewindTimeshift(app, 1800, channel, source);
            co_return;
        }
        co_await jumpTo(app, programme->start * 1000, channel, source);
    } catch (const std::exception& error) {
        app.logger().logI(QStringLiteral("jumpToCurrentProgramStart: Error: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> jumpToPreviousProgramStart(shell::App& app, XChannel channel, ProviderDetails source)
{
    if (refusedWithoutArchive(app, channel, QStringLiteral("jumpToPreviousProgramStart")))
        co_return;
    try {
        const qint64 nowSeconds = nowMs(app) / 1000;
        std::optional<EpgProg> previous;
        if (const auto* programmes = app.globals().p.epgProgs.find(channel.epgChannelId)) {
            const auto found = std::find_if(programmes->rbegin(), programmes->rend(),
                                            [&](const EpgProg& programme) { return programme.end < nowSeconds; });
            if (found != programmes->rend())
                previous = *found;
        }
        if (previous && previous->start * 1000 > earliestArchiveMs(app, channel)) {
            co_await jumpTo(app, previous->start * 1000, channel, source);
            co_return;
        }
        if (previous)
            app.logger().logI(
                QStringLiteral("jumpToPreviousProgramStart: Previous program is outside timeshift range"));
        app.logger().logI(
            QStringLiteral("jumpToPreviousProgramStart: No suitable previous program found, using fallback"));
        co_await rewindTimeshift(app, 3600, channel, source);
    } catch (const std::exception& error) {
        app.logger().logI(QStringLiteral("jumpToPreviousProgramStart: Error: ") + QString::fromUtf8(error.what()));
    }
}

qint64 getCurrentTimeshiftPositionSeconds(shell::App& app)
{
    const TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return 0;
    return wholeSeconds(*state.timeshiftPosition, nowMs(app));
}

QString getCurrentTimeshiftPositionString(shell::App& app)
{
    const TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return QStringLiteral("LIVE");
    const qint64 behind = wholeSeconds(*state.timeshiftPosition, nowMs(app));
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

QString getCurrentProgramInfo(shell::App& app, const XChannel& channel)
{
    const TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive || !state.timeshiftPosition)
        return {};
    const qint64 at = *state.timeshiftPosition / 1000;
    const auto* programmes = app.globals().p.epgProgs.find(channel.epgChannelId);
    if (!programmes)
        return {};
    const auto found = std::find_if(programmes->begin(), programmes->end(), [at](const EpgProg& programme) {
        return programme.start <= at && at < programme.end;
    });
    if (found == programmes->end())
        return {};
    const double share =
        100.0 * static_cast<double>(at - found->start) / static_cast<double>(found->end - found->start);
    return QStringLiteral("%1 (%2%)").arg(found->title).arg(std::llround(std::clamp(share, 0.0, 100.0)));
}

QCoro::Task<> onTimeshiftMediaEnded(shell::App& app)
{
    const TimeshiftState& state = stateOf(app);
    if (!state.timeshiftModeActive || !state.timeshiftChannel || !state.timeshiftProvider)
        co_return;
    app.logger().logI(QStringLiteral("Timeshift archive ended: playing on from the refreshed address"));
    updateTimeshiftUrl(app);
    if (shell::NativeAppCommunication* comm = app.naCommModel())
        co_await comm->setMedia(app.globals().currentUrl);
}

}  // namespace korvid::playback
