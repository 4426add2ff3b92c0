/*
 * Polls the player for its position and turns the answers into saved progress, watch history and
 * next-episode offers. initializeVideo restores the saved state and then starts the timer; a tick
 * asks the player whether it plays and where, corrects the position during a seek and passes it to
 * trackVideoPosition. That settles the wait for the first picture and hands everything but live
 * streams to saveTrackedPosition. The steps share window.globals and window.player, which can
 * change during a co_await, so values that matter are checked again after a wait.
 */
#include "app/playback/position_tracking.h"

#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/foundation/stream_history.h"
#include "app/foundation/util/vod_progress.h"
#include "app/foundation/watch_history.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "app/playback/episode_code.h"
#include "app/playback/series_helper.h"
#include "app/playback/timeshift.h"
#include "app/playback/video_control.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"

#include <algorithm>
#include <cstdlib>

namespace korvid::playback {

namespace {

const QString kCurrentProviderKey = QStringLiteral("current_provider");

// None unless the whole text is a decimal number that fits 64 bits: "42" gives 42, while "42a" and
// an empty text give none.
std::optional<qint64> numberOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Picks who makes the offer: the Plex callback while the current playback is Plex, then the
// general callback, then the series helper's dialog. A taken branch returns, so one call makes one
// offer.
void routeNextEpisodeOffer(PlaybackServices& window, bool showCountdown)
{
    PlayerGlobals& player = window.player;
    if (player.plex.offerNextEpisode && isCurrentPlexPlayback(window)) {
        player.plex.offerNextEpisode(showCountdown);
        return;
    }
    if (player.offerNextEpisode) {
        player.offerNextEpisode(showCountdown);
        return;
    }
    series_helper::showNextEpisodeDialogIfSeries(window,
                                                 series_helper::NextEpisodeOffer{.showCountdown = showCountdown});
}

// Goes through the same order as routeNextEpisodeOffer, but starts the episode without asking. The
// last choice is a coroutine, so it is handed to window.start instead of being awaited.
void routeNextEpisodePlay(PlaybackServices& window)
{
    PlayerGlobals& player = window.player;
    if (player.plex.playNextEpisode && isCurrentPlexPlayback(window)) {
        player.plex.playNextEpisode();
        return;
    }
    if (player.playNextEpisode) {
        player.playNextEpisode();
        return;
    }
    window.start(series_helper::playNextEpisodeDirectly(window));
}

template <typename List>
void loadHistory(PlaybackServices& window, const QString& key, List& into)
{
    // Each list in its own guard: a broken one is logged and leaves the others. A list already in memory (the main
    // screen may have loaded it) is not appended twice.
    try {
        if (!into.empty())
            return;
        // A missing key reads as "[]" and so gives an empty list without a warning.
        const Json list = Json::parse(window.globals.prefs().getString(key, QStringLiteral("[]")).toStdString());
        // Valid JSON of another kind is thrown, so that it is logged by the same catch as a text
        // that does not parse.
        if (!list.is_array())
            throw std::invalid_argument("not a JSON list");
        for (const Json& element : list)
            into.push_back(List::value_type::fromJson(element));
    } catch (const std::exception& error) {
        // An element that fails midway leaves the ones before it in the list. Clearing makes the
        // result whole or empty, and loses nothing older because the list was empty when reading
        // began.
        into.clear();
        window.logger.logW(
            QStringLiteral("initializeVideo: could not read %1: %2").arg(key, QString::fromUtf8(error.what())));
    }
}

// The current media's item: the series taken from an episode code when no series is known, the progress key,
// the watch history and the next-episode offer near the end.
QCoro::Task<> saveTrackedPosition(PlaybackServices& window, qint64 position, std::optional<qint64> lastTracked)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const Logger& log = window.logger;
    // Taken before the wait for the duration, to tell afterwards whether the media changed
    // meanwhile.
    const QString url = globals.currentUrl;
    // Stays 0 when there is no player channel to ask, which the code below reads as an unknown
    // duration.
    qint64 duration = 0;
    if (NativeAppCommunication* comm = window.channelClient()) {
        auto asking = glaze::withinScope(window.scope, comm->getDuration());
        duration = co_await std::move(asking);
    }
    // An answer about the previous media must not land in the next one's record.
    if (globals.currentUrl != url)
        co_return;
    // Runs before the zero-duration check, so the Plex callback also hears of positions that are
    // not saved here, with a duration of 0.
    if (player.plexPlaybackActive && player.plex.positionUpdate && isCurrentPlexPlayback(window))
        window.start(player.plex.positionUpdate(position, duration));
    // The limit itself still passes: with duration 0, a position of 10,000 ms is saved and 10,001
    // ms is not.
    if (duration == 0 && position > kZeroDurationLimitMs) {
        log.logW(QStringLiteral("\u26A0\uFE0F [_trackVideoPosition] Ignoring high position (%1) with zero duration to "
                                "prevent saving stale progress.")
                     .arg(position));
        co_return;
    }
    // Comes before the check for a current stream, so the resume position is kept even when there
    // is no item to file progress or history under.
    globals.playbackState.updatePosition(globals, position);
    if (!globals.currentStream) {
        log.logD(QStringLiteral("[_trackVideoPosition] No current stream: only the resume position is kept"));
        co_return;
    }
    const XStream stream = *globals.currentStream;
    // A valid lastSeriesId blocks this step, so an id derived from a name does not replace a known
    // one. The name and id go to the player, the globals and the resume record together, so that
    // the three agree.
    if (const std::optional<EpisodeCode> code = readEpisodeCode(stream.name);
        code && !Globals::isValidSeriesId(globals.lastSeriesId)) {
        const QString seriesName = code->seriesName;
        const QString seriesId = seriesIdFromName(seriesName);
        player.currentSeriesName = seriesName;
        globals.lastSeriesId = seriesId;
        globals.playbackState.seriesName = seriesName;
        globals.playbackState.seriesId = seriesId;
    }
    const bool episode = isEpisode(stream);
    // The last known series id goes first, then the item's own. For anything but an episode it
    // stays empty, so a movie's progress is not filed under a series played earlier.
    std::optional<QString> seriesId;
    if (episode && Globals::isValidSeriesId(globals.lastSeriesId))
        seriesId = globals.lastSeriesId;
    else if (episode && Globals::isValidSeriesId(stream.seriesId))
        seriesId = stream.seriesId;
    // An episode recognised by its series id or its name may carry another stream type; it is
    // saved as "series" all the same.
    util::saveVodProgress(globals, episode ? QStringLiteral("series") : stream.streamType, stream.name, seriesId,
                          position);

    const auto recordHistory = [&](bool watched) {
        if (episode)
            updateWatchHistoryAsSeries(window, position, watched);
        else
            updateWatchHistory(window, position, watched);
    };
    // Without a duration there is no share to compute, so the watched flag is passed as false.
    if (duration <= 0) {
        recordHistory(false);
        // With no duration the end shows up as a jump back: the previous tick above one minute and
        // this one under two seconds, such as 1,500,000 ms followed by 800 ms. No previous
        // position counts as 0 and makes no offer.
        if (episode && lastTracked.value_or(0) > 60'000 && position < 2000) {
            log.logI(QStringLiteral("[NEXT_EP_FALLBACK] The episode restarted at its end: offering the next one"));
            routeNextEpisodeOffer(window, true);
        }
        co_return;
    }
    // A position past the reported duration gives 0 instead of a negative rest.
    const qint64 remaining = std::max<qint64>(duration - position, 0);
    const double completion = static_cast<double>(position) / static_cast<double>(duration);
    // For a 20-minute episode (1,200,000 ms) the flag turns true above 1,164,000 ms. The update
    // functions also have fixed limits, which can mark a longer title as watched sooner.
    recordHistory(completion > kWatchedShare);
    if (!episode || !Globals::isValidSeriesId(globals.lastSeriesId))
        co_return;
    const std::optional<MainScreenCalls> screen = window.mainScreen();
    // The order matters, since a finished episode also meets the two limits below. With 30,000 ms
    // left the offer comes only while the sheet is open, and without a countdown; with 15,000 ms
    // left it comes either way, with a countdown when no sheet is open. Later ticks get here
    // again, so the receiver of the offer has to cope with repeats.
    if (completion >= 1.0)
        routeNextEpisodePlay(window);
    else if (screen && screen->isSheetOpen() && remaining <= kSheetOfferRemainingMs)
        routeNextEpisodeOffer(window, false);
    else if (remaining <= kCountdownOfferRemainingMs)
        routeNextEpisodeOffer(window, true);
}

// One poll: asks the player twice, decides which position to believe, then tracks it or reports a
// pause. It ends early when nothing is loaded or there is no player channel.
QCoro::Task<> positionTrackingTick(PlaybackServices& window)
{
    if (window.globals.currentUrl.isEmpty()) {
        window.logger.logD(QStringLiteral("Position tracking: nothing is playing"));
        co_return;
    }
    NativeAppCommunication* comm = window.channelClient();
    if (!comm)
        co_return;
    try {
        auto askingPlaying = glaze::withinScope(window.scope, comm->queryIsPlaying());
        const bool playing = co_await std::move(askingPlaying);
        auto askingPosition = glaze::withinScope(window.scope, comm->getPosition());
        qint64 position = co_await std::move(askingPosition);
        // The channel may have gone while the two questions were waiting, so it is fetched again
        // before further use.
        if (!(comm = window.channelClient()))
            co_return;
        // While a resume seek is still being carried out the player reports the old position: the target stands
        // for it, so that the resume position does not fall back. That holds until a report confirms the seek, even
        // when the wait for the first picture has ended.
        const bool settled = comm->settleResumeSeek(position);
        // While the first picture is awaited the render target counts. After that the pending
        // resume position stands in until the seek is settled, and from then on there is no target
        // and the player's own report is used.
        const std::optional<qint64> target = comm->isWaitingForRendering() ? comm->renderTargetPositionMs()
                                             : settled                     ? std::nullopt
                                                                           : comm->pendingResumeMs();
        if (target) {
            // With a target of 600,000 ms, a report of 598,500 is kept and ends the wait, while a
            // report of 12,000 is replaced by 600,000.
            if (std::abs(position - *target) <= kRenderTargetToleranceMs)
                comm->clearWaitingForRendering();
            else
                position = *target;
        }
        PlayerGlobals& player = window.player;
        const bool plex = isCurrentPlexPlayback(window);
        // A live Plex channel's tracker follows its programme from the live controller; only a library item
        // resumes from the persisted context.
        if (plex && !window.globals.currentLiveStream && !player.plexPlaybackActive &&
            !player.plexTrackerResumeInProgress && !window.globals.playbackState.vodStreamId.isEmpty())
            window.start(ensurePlexTrackerForResume(window, window.globals.playbackState.vodStreamId));
        // A target counts like playing, so a seek in progress is tracked even if the player says
        // it is not playing. With neither, a tracked Plex playback has its pause callback run
        // instead, on each such tick.
        if (playing || target)
            co_await trackVideoPosition(window, position);
        else if (plex && player.plexPlaybackActive && player.plex.pause)
            player.plex.pause();
    } catch (const std::exception& error) {
        // Errors end here, so a failed poll costs one log line and the timer goes on to the next.
        window.logger.logW(QStringLiteral("Position tracking failed: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

// One sign is enough: a stream type of "movie" does not rule an item out here when its name
// carries an episode code. The series helper's playingEpisode is stricter and lets that type
// decide.
bool isEpisode(const XStream& stream)
{
    return stream.streamType == u"series" || Globals::isValidSeriesId(stream.seriesId) ||
           readEpisodeCode(stream.name).has_value();
}

void onVideoPlaybackStarted(PlaybackServices& window)
{
    window.bufferingIndicator.setVideoStarted();
}

// The resume record is loaded first, because the original address, the header settings, the start
// position and the Plex tracker are all taken from it. An unreadable part is logged and the
// remaining steps still run.
QCoro::Task<> initializeVideo(PlaybackServices& window)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const Logger& log = window.logger;
    PlaybackState& record = globals.playbackState;
    try {
        record.loadFromPrefs(globals);
    } catch (const std::exception& error) {
        log.logW(QStringLiteral("initializeVideo: resume record unreadable: ") + QString::fromUtf8(error.what()));
    }
    player.currentOriginalUrl = record.upstreamUrl;
    // The proxy requirement is reset, while the authentication requirement and header overrides
    // are taken over from the record.
    globals.currentRequireLocalProxy = false;
    globals.currentRequireAuthHeaders = record.requireAuthHeaders;
    globals.currentPlaybackHeaderOverrides = record.playbackHeaderOverrides;

    const QString userAgent = getUserAgent(window);
    // Starts from an empty map, so headers set earlier are dropped and the user agent is the one
    // left.
    globals.defaultHeaders = OrderedMap<QString, QString>();
    globals.defaultHeaders.insertOrAssign(QStringLiteral("User-Agent"), userAgent);
    if (NativeAppCommunication* comm = window.channelClient()) {
        auto telling = glaze::withinScope(window.scope, comm->setUserAgent(userAgent));
        co_await std::move(telling);
    } else {
        log.logW(QStringLiteral("[initializeVideo] naCommModel is not initialized yet, skipping setUserAgent call"));
    }

    // With no stored provider, or an unreadable one, the provider details already in memory stay
    // as they are.
    if (const QString stored = globals.prefs().getString(kCurrentProviderKey); !stored.isEmpty()) {
        try {
            globals.currentProviderDetails = ProviderDetails::fromJson(Json::parse(stored.toStdString()));
        } catch (const std::exception& error) {
            log.logW(QStringLiteral("initializeVideo: current_provider unreadable: ") +
                     QString::fromUtf8(error.what()));
        }
    }
    // A saved position is used for VOD with an address; a live record or an empty one starts at 0.
    globals.initialSeekPositionMs = !record.url.isEmpty() && record.isVod() ? record.positionMs : 0;

    if (record.isPlex && record.isVod() && !record.vodStreamId.isEmpty())
        window.start(ensurePlexTrackerForResume(window, record.vodStreamId));

    loadHistory(window, kChannelHistoryKey, globals.channelHistory);
    loadHistory(window, QStringLiteral("favorites"), globals.favorites);
    loadHistory(window, kStreamHistoryKey, globals.streamHistory);

    if (NativeAppCommunication* comm = window.channelClient()) {
        // Drops the link of an earlier call first; otherwise a second initialization would handle
        // one media end twice. The channel is also the connection's context, so the link goes when
        // the channel is destroyed.
        QObject::disconnect(player.mediaEndFollower);
        player.mediaEndFollower = QObject::connect(comm, &NativeAppCommunication::endReached, comm,
                                                   [&window] { window.start(onTimeshiftMediaEnded(window)); });
    }
    // Comes last, so the first tick finds the record and the histories already loaded.
    startPositionTracking(window);
}

// Stops a running timer first, so calling it again restarts the poll instead of adding a second
// one. The lambda has the timer as its context and so lives no longer than the timer does.
void startPositionTracking(PlaybackServices& window)
{
    PlayerGlobals& player = window.player;
    stopPositionTracking(window);
    player.positionTrackingTimer = window.clock.createTimer();
    glaze::Timer* timer = player.positionTrackingTimer.get();
    QObject::connect(timer, &glaze::Timer::timeout, timer, [&window] { window.start(positionTrackingTick(window)); });
    timer->start(kPositionTrackingMs);
}

void stopPositionTracking(PlaybackServices& window)
{
    std::unique_ptr<glaze::Timer>& timer = window.player.positionTrackingTimer;
    if (!timer)
        return;
    timer->stop();
    // Releasing leaves the pointer empty, which makes a second stop harmless. The object itself is
    // deleted later by the event loop, so the poll can be stopped from within the timer's own
    // signal.
    timer.release()->deleteLater();
}

QCoro::Task<> trackVideoPosition(PlaybackServices& window, qint64 positionMs)
{
    PlayerGlobals& player = window.player;
    // Something else plays now: the tracked Plex playback has ended.
    if (player.plexPlaybackActive && player.plex.stopTracker && !isCurrentPlexPlayback(window))
        player.plex.stopTracker();
    // The previous position is read before it is overwritten, because saveTrackedPosition compares
    // the two to notice an episode that restarted at its end.
    const std::optional<qint64> lastTracked = player.lastTrackedPositionMs;
    player.lastTrackedPositionMs = positionMs;
    if (positionMs <= 0)
        co_return;
    BufferingIndicatorModel& indicator = window.bufferingIndicator;
    indicator.onPlaybackProgress(positionMs);
    if (NativeAppCommunication* comm = window.channelClient(); comm && comm->isWaitingForRendering()) {
        const std::optional<qint64> target = comm->renderTargetPositionMs();
        // Confirms the picture when there is no target, when the position is less than 3 s away,
        // or when it is past the target. For a target of 600,000 ms, 598,000 and 700,000 confirm
        // it and 590,000 does not.
        if (!target || std::abs(positionMs - *target) < kRenderTargetToleranceMs || positionMs >= *target) {
            comm->clearWaitingForRendering();
            indicator.hide(QStringLiteral("video_rendering_confirmed"));
            onVideoPlaybackStarted(window);
        }
    } else if (indicator.isVisible()) {
        onVideoPlaybackStarted(window);
    }
    const Globals& globals = window.globals;
    // Live streams and an empty address have no progress to save; the indicator above is handled
    // for them all the same.
    if (globals.currentLiveStream || globals.currentUrl.isEmpty())
        co_return;
    try {
        co_await saveTrackedPosition(window, positionMs, lastTracked);
    } catch (const std::exception& error) {
        window.logger.logW(QStringLiteral("[_trackVideoPosition] Error: ") + QString::fromUtf8(error.what()));
    }
}

// Files the current item as a movie under the provider and its name; without a current item it
// does nothing. Besides the caller's flag, reaching 108 minutes (6,480,000 ms) marks it as watched
// whatever its length.
void updateWatchHistory(PlaybackServices& window, qint64 positionMs, bool watched)
{
    Globals& globals = window.globals;
    if (!globals.currentStream)
        return;
    const XStream& stream = *globals.currentStream;
    WatchHistoryManager& history = globals.watchHistory();
    history.initialize();
    // The year is not known here, so the stored one is read and passed back with the update.
    const auto existing = history.getMovieHistory(globals.currentProviderName, stream.name);
    history.updateMovieHistory(globals.currentProviderName, stream.name, existing ? existing->year : std::nullopt,
                               MovieHistoryUpdate{.movieId = numberOf(stream.streamId),
                                                  .progressMs = positionMs,
                                                  .watched = watched || positionMs >= kMovieWatchedMs});
}

// Files the current item as an episode, under the series title, season and episode number. Besides
// the caller's flag, reaching 27 minutes (1,620,000 ms) marks it as watched.
void updateWatchHistoryAsSeries(PlaybackServices& window, qint64 positionMs, bool watched)
{
    Globals& globals = window.globals;
    if (!globals.currentStream)
        return;
    const XStream& stream = *globals.currentStream;
    // Without an episode code in the name, season 1 and the last known episode number are used, or
    // 1 when there is none.
    qint64 season = 1;
    qint64 episode = globals.lastSeriesEpisodeNum.value_or(1);
    const std::optional<EpisodeCode> code = readEpisodeCode(stream.name);
    if (code) {
        // A negative part means the code does not give it, and 1 takes its place.
        season = code->season >= 0 ? code->season : 1;
        episode = code->episode >= 0 ? code->episode : 1;
    }
    // The title is looked for in the player's current series name, then in the episode code, and
    // last the item's own name stands in, so the entry is not filed under an empty title if the
    // item has a name.
    QString seriesTitle = window.player.currentSeriesName;
    if (seriesTitle.isEmpty() && code)
        seriesTitle = code->seriesName;
    if (seriesTitle.isEmpty())
        seriesTitle = stream.name;
    WatchHistoryManager& history = globals.watchHistory();
    history.initialize();
    history.updateEpisodeHistory(globals.currentProviderName, seriesTitle, season, episode, stream.name, positionMs,
                                 watched || positionMs >= kEpisodeWatchedMs);
}

}  // namespace korvid::playback
