/*
 * Turns a Plex item and its play plan into the window's current playback, and leads from one
 * episode to the next. A play request first writes the now-playing values, the stream and the
 * resume record, then restarts the tracker, sets the seek position and finally launches the
 * address. The next-episode flow ends in the same path: the dialog asks, the last playback context
 * says where to continue, and the episode found is planned and played from its start. The prompt's
 * flag and route are shared between the dialog and the direct advance, so that an advance can
 * close a prompt still waiting for its answer.
 */
#include "app/plex_playback/plex_vod_controller.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/plex_client/plex_playback_tracker.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_playback/next_episode_finder.h"
#include "app/plex_playback/plex_item_titles.h"
#include "app/plex_playback/plex_next_episode_prompt.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <QPointer>

namespace korvid::plex {

namespace {

void logNextEpisode(const Logger& logger, const QString& text)
{
    logger.logI(QStringLiteral("[PlexNextEpisode] ") + text);
}

QString iconOf(const PlexItem& item)
{
    // A set thumb wins even when its text is empty: art is tried just when thumb holds no value.
    return item.thumb.value_or(item.art.value_or(QString()));
}

// The series of an episode item, as the episode's stream record names it too.
EpisodeOfSeries seriesOf(const PlexItem& item)
{
    // A missing season or episode becomes -1, which can't be mistaken for season 0 or a real
    // number; the prompt's code counts anything below 1 in the record as not set.
    return EpisodeOfSeries{.seriesId = seriesIdOf(item),
                           .seriesName = seriesTitleOf(item),
                           .seriesYear = item.year ? QString::number(*item.year) : QString(),
                           .season = item.parentIndex.value_or(-1),
                           .episode = item.index.value_or(-1)};
}

// The now-playing values of the window's globals and player values for the item, and the resume record's series.
void setNowPlaying(playback::PlaybackServices& window, const PlexItem& item, const QString& providerName,
                   const std::optional<QString>& categoryName)
{
    Globals& globals = window.globals;
    playback::PlayerGlobals& player = window.player;
    const bool episode = item.type == PlexItemType::episode;
    const QString sectionId = item.librarySectionID.value_or(QString());
    globals.currentProviderName = providerName;
    // Without a category the provider's name stands in, so an advance to the next episode, which
    // passes none, shows "Plex" as its category.
    globals.currentCategoryName = categoryName.value_or(providerName);
    globals.currentCategoryIndex = sectionId;
    globals.currentLiveStream = false;
    bool numeric = false;
    const qint64 streamId = item.ratingKey.toLongLong(&numeric);
    // The numeric id exists just for keys that are whole numbers: "4711" gives 4711, while "abc"
    // gives -1. The key's own text is kept beside it in lastVodStreamId, so nothing is lost for
    // the others.
    globals.currentStreamId = numeric ? streamId : -1;
    globals.lastVodStreamId = item.ratingKey;
    globals.lastListType = episode ? ListType::Series : ListType::Movies;
    player.currentChannelName = displayTitleOf(item);
    player.isMoviePlayback = !episode;
    player.isSeriesPlayback = episode;
    if (episode) {
        playback::nameSeriesNowPlaying(window, seriesOf(item));
    } else {
        // A movie after an episode is no episode of that series.
        player.currentSeriesName.clear();
        globals.lastSeriesId.clear();
        globals.currentSeriesId.reset();
        globals.currentSeasonNum.reset();
        globals.currentEpisodeNum.reset();
        // The resume record is cleared along with the globals because the next-episode prompt
        // reads its series name and numbers first, and would otherwise name the earlier series.
        PlaybackState& record = globals.playbackState;
        record.seriesId.clear();
        record.seriesName.clear();
        record.seriesYear.clear();
        record.seriesSeasonNum = 0;
        record.seriesEpisodeNum = 0;
    }
}

XStream streamOf(const PlexItem& item, const QString& storedAddress)
{
    const bool episode = item.type == PlexItemType::episode;
    XStream stream;
    stream.name = displayTitleOf(item);
    stream.streamId = item.ratingKey;
    stream.streamIcon = iconOf(item);
    stream.categoryId = item.librarySectionID.value_or(QString());
    stream.streamType = episode ? QStringLiteral("series") : QStringLiteral("plex_vod");
    // Both address fields take the form without the token, since the stream outlives this playback
    // in the history.
    stream.link = storedAddress;
    stream.directSource = storedAddress;
    if (episode) {
        const EpisodeOfSeries series = seriesOf(item);
        stream.seriesId = series.seriesId;
        stream.seriesName = series.seriesName;
        stream.seriesYear = series.seriesYear;
    }
    return stream;
}

void fillRecord(PlaybackState& record, const PlexItem& item, const QString& providerName, const QString& storedAddress,
                qint64 resumeMs, const OrderedMap<QString, QString>& headers)
{
    // The record's series fields are not written here. They belong to setNowPlaying, which has to
    // run for the same item before the record is saved, or it would be stored with the series of
    // the item before.
    const bool episode = item.type == PlexItemType::episode;
    bool numeric = false;
    const qint64 streamId = item.ratingKey.toLongLong(&numeric);
    record.url = storedAddress;
    record.upstreamUrl = storedAddress;
    record.isPlex = true;
    record.isLiveStream = false;
    record.providerName = providerName;
    record.categoryIndex = item.librarySectionID.value_or(QString());
    record.streamId = numeric ? streamId : -1;
    record.vodStreamId = item.ratingKey;
    record.positionMs = resumeMs;
    record.streamName = displayTitleOf(item);
    record.streamIcon = iconOf(item);
    record.listType = episode ? ListType::Series : ListType::Movies;
    record.requireLocalProxy = false;
    record.requireAuthHeaders = true;
    record.playbackHeaderOverrides = headers;
}

}  // namespace

PlexVodController::PlexVodController(playback::PlaybackServices& window, PlexPlaybackTracker& tracker,
                                     PlexContext context)
    : _window(window), _tracker(tracker), _context(std::move(context))
{
}

const ProviderDetails& PlexVodController::providerDetails()
{
    // Built once, on the first call, and kept for the life of the program, so the reference handed
    // to the launch stays valid across its suspensions.
    static const ProviderDetails details = [] {
        ProviderDetails made;
        made.name = QStringLiteral("Plex");
        made.hls = false;
        made.vodEnabled = true;
        made.enabled = true;
        made.epgEnabled = true;
        made.adultFilter = true;
        return made;
    }();
    return details;
}

QCoro::Task<> PlexVodController::play(PlexItem item, PlexPlayPlan plan, QString providerName,
                                      std::optional<qint64> resumeOffsetMs, std::optional<QString> categoryName,
                                      std::shared_ptr<PlexService> service)
{
    // The item, plan and service are taken by value: they live in the coroutine's frame and so
    // outlast the caller's own copies while the launch is awaited.
    Globals& globals = _window.globals;
    const Logger& log = _window.logger;
    // The plan carries only the token its server may be sent (server_token.h); it goes into this
    // playback's overrides and the player's address, never into the window's default headers.
    OrderedMap<QString, QString> headers = globals.defaultHeaders;
    // A plan header replaces a default of the same name instead of standing beside it. This works
    // on a copy, so the window's defaults stay as they were.
    for (const auto& [name, value] : plan.headers)
        headers.insertOrAssign(name, value);
    const QString address = plan.uri.toString(QUrl::FullyEncoded);
    // Two forms of one address are used from here on: the full one goes to the tracker and the
    // launch, the one without the token to the stream and the resume record.
    const QString storedAddress = withoutPlexToken(address);
    globals.currentPlaybackHeaderOverrides = headers;
    globals.currentRequireLocalProxy = false;
    globals.currentRequireAuthHeaders = true;

    setNowPlaying(_window, item, providerName, categoryName);
    globals.currentStream = streamOf(item, storedAddress);
    // An offset from the caller wins, even 0, then the item's own view offset, then the start.
    // With an offset of 0 and a view offset of 600000 the item starts at 0; with no offset given
    // it starts at 600000, ten minutes in.
    const qint64 resumeMs = resumeOffsetMs.value_or(item.viewOffsetMs.value_or(0));
    fillRecord(globals.playbackState, item, providerName, storedAddress, resumeMs, headers);
    // A record that can't be saved costs the later resume and not the playback: a standard
    // exception is logged and the launch goes on.
    try {
        globals.playbackState.saveToPrefs(globals);
    } catch (const std::exception& error) {
        log.logW(QStringLiteral("[plex_playback] Saving the resume record failed: ") + QString::fromUtf8(error.what()));
    }

    // The earlier item's tracking ends before the new one starts, as both use the same tracker.
    // Starting comes before the launch, so the tracker already knows the item when playback
    // begins.
    _tracker.stop();
    log.logI(QStringLiteral("[plex_playback] Starting tracker for ratingKey=") + item.ratingKey);
    _tracker.start(item, service, address);

    log.logI(QStringLiteral("=== Setting Plex playback position ==="));
    log.logI(QStringLiteral("resumePosition: %1 (%2ms)")
                 .arg(resumeOffsetMs ? QString::number(*resumeOffsetMs) : QStringLiteral("null"))
                 .arg(resumeOffsetMs.value_or(0)));
    log.logI(QStringLiteral("item.viewOffset: %1 (%2ms)")
                 .arg(item.viewOffsetMs ? QString::number(*item.viewOffsetMs) : QStringLiteral("null"))
                 .arg(item.viewOffsetMs.value_or(0)));
    // The seconds are whole ones, cut and not rounded: 90500 ms is logged as 90s.
    log.logI(QStringLiteral("Final seekMs: %1 (%2s)").arg(resumeMs).arg(resumeMs / 1000));
    log.logI(QStringLiteral("Set globals.initialSeekPositionMs = %1").arg(resumeMs));
    // Set before the launch, like the globals above, so that the launch finds the complete state
    // of this item and no seek position left from the one before.
    globals.initialSeekPositionMs = resumeMs;
    co_await playback::launchVideoURLAndPopContext(_window, address, false, providerDetails());
}

void PlexVodController::closePrompt()
{
    // Both pointers turn null when their objects are destroyed, and a finished route is left
    // alone, so this may be called at any time. Removing the route with false ends the wait in
    // showNextEpisodeDialog with "not chosen", which keeps that coroutine from starting the
    // episode a second time.
    if (_promptNavigator && _promptRoute && !_promptRoute->isFinished())
        _promptNavigator->removeRoute(_promptRoute, false);
}

QCoro::Task<> PlexVodController::playNextEpisodeIfAvailable()
{
    // Has to come before the first suspension, so that a waiting prompt can't be answered while
    // the next episode is being looked up.
    closePrompt();
    const Logger& log = _window.logger;
    try {
        // This local pointer keeps the service, and with it the repository reference below, alive
        // across both waits; play gets a share of it for the tracker.
        std::shared_ptr<PlexService> service = PlexService::bootstrap(_context);
        const std::optional<PlexPlaybackContext> last = service->loadLastPlaybackContext();
        if (!last || last->ratingKey.isEmpty()) {
            logNextEpisode(log, QStringLiteral("No playback context available; cannot advance"));
            co_return;
        }
        const PlexRepository& repository = service->repository();
        // The search is tied to the window's scope: if the window closes meanwhile, the wait is
        // abandoned and nothing is played into a closed window.
        auto finding = glaze::withinScope(_window.scope,
                                          findNextEpisode(repository.directory(), log, last->server, last->ratingKey));
        const std::optional<PlexItem> next = co_await std::move(finding);
        if (!next)
            co_return;
        logNextEpisode(log, QStringLiteral("Advancing to %1 (ratingKey=%2)").arg(next->title, next->ratingKey));
        // Planning and playing stay inside the try block, so a failed launch, which play passes on
        // to its caller, is logged here as well.
        PlexPlayPlan plan = repository.playback().planPlayback(*next);
        co_await play(*next, std::move(plan), QStringLiteral("Plex"), 0, std::nullopt, service);
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString failure = glaze::describeException(std::current_exception());
        logNextEpisode(log, QStringLiteral("Error while trying to play next episode: ") + failure);
    }
}

QCoro::Task<> PlexVodController::showNextEpisodeDialog(bool automatic)
{
    const Logger& log = _window.logger;
    // The flag is set further down with no suspension in between, so on the GUI thread two calls
    // can't both get past this check.
    if (_promptShowing) {
        logNextEpisode(log, QStringLiteral("Dialog already showing; skipping"));
        co_return;
    }
    glaze::UiKit* kit = glaze::UiKit::of(_window.rootView);
    if (!kit) {
        logNextEpisode(log,
                       QStringLiteral("No valid context for dialog; falling back to direct next-episode playback"));
        co_await playNextEpisodeIfAvailable();
        co_return;
    }
    const Globals& globals = _window.globals;
    const PlaybackState& record = globals.playbackState;
    // The name comes from the first source that has one: the resume record, the player's series
    // name, then the channel name, which play has set to the item's display title.
    QString seriesName = record.seriesName;
    if (seriesName.isEmpty())
        seriesName = _window.player.currentSeriesName;
    if (seriesName.isEmpty())
        seriesName = _window.player.currentChannelName;
    // A record number below 1 counts as not set, and the last series number in the globals is
    // used, or 0. A record with season 2 and episode 0 thus keeps its 2 but takes the episode from
    // the globals.
    const qint64 season =
        record.seriesSeasonNum >= 1 ? record.seriesSeasonNum : globals.lastSeriesSeasonNum.value_or(0);
    const qint64 episode =
        record.seriesEpisodeNum >= 1 ? record.seriesEpisodeNum : globals.lastSeriesEpisodeNum.value_or(0);
    // The next code is simply this episode plus one in the same season: after season 2, episode 5
    // it names episode 6. It is text for the prompt; which episode really plays is settled later
    // by findNextEpisode.
    const PlexNextEpisodeText text{.seriesName = seriesName,
                                   .currentCode = episodeCode(season, episode),
                                   .nextCode = episodeCode(season, episode + 1),
                                   .automatic = automatic};

    logNextEpisode(log, QStringLiteral("Offering %1 after %2").arg(text.nextCode, text.currentCode));
    _promptShowing = true;
    // Stays an invalid value when showing the prompt fails, and toBool gives false for that, so an
    // error never starts the next episode.
    QVariant result;
    try {
        auto* prompt = new PlexNextEpisodePrompt(text);
        glaze::Navigator& navigator = kit->navigator();
        glaze::Route* route =
            navigator.pushDialogRoute(prompt, glaze::DialogOptions{.barrierDismissible = true, .barrierColour = {}},
                                      QStringLiteral("PlexNextEpisodePrompt"));
        _promptNavigator = &navigator;
        _promptRoute = route;
        // The prompt is also the connection's context, so the connection ends with it. The guards
        // cover a route that is already gone, and the finished check lets a second answer, such as
        // a double click, pass without effect.
        QObject::connect(prompt, &PlexNextEpisodePrompt::answered, prompt,
                         [navigatorGuard = QPointer(&navigator), routeGuard = QPointer(route)](bool play) {
                             if (navigatorGuard && routeGuard && !routeGuard->isFinished())
                                 navigatorGuard->removeRoute(routeGuard, play);
                         });
        // The window's close pops the prompt after its scope ended: the answer then finds no window.
        auto answering = glaze::withinScope(_window.scope, glaze::Navigator::result(route));
        result = co_await std::move(answering);
    } catch (...) {
        const QString failure = glaze::describeException(std::current_exception());
        logNextEpisode(log, QStringLiteral("Error while showing next-episode dialog: ") + failure);
    }
    // Cleared before the next episode starts, so that a new prompt can be raised for it even while
    // the launch below is still awaited.
    _promptShowing = false;
    logNextEpisode(
        log, result.toBool() ? QStringLiteral("Play Now chosen") : QStringLiteral("Prompt closed without playing"));
    // When Play was chosen the route is already finished, so the closePrompt call inside finds
    // nothing to remove.
    if (result.toBool())
        co_await playNextEpisodeIfAvailable();
}

}  // namespace korvid::plex
