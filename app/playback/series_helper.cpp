/*
 * Finds the episode after the one now playing and either offers it in a dialog or starts it at
 * once. Both ways build a SeriesContext from the current playback, load the series from the cache
 * or its source, put its episodes in order and look up the successor; both end in playNextEpisode,
 * which clears the resume record and launches the new address. The dialog way also fills gaps from
 * the record that persistCurrentlyPlayingSeries stored, and keeps a showing flag and a cancel
 * cooldown in the flow state reached through the root view.
 */
#include "app/playback/series_helper.h"

#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"
#include "app/caches/json_metadata_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/foundation/globals.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/util/toast.h"
#include "app/playback/next_episode_dialog.h"
#include "app/playback/next_episode_flow_state.h"
#include "app/playback/episode_code.h"
#include "app/playback/next_episode_order.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/sources/uri_component.h"
#include "app/sources/xstream_utils.h"
#include "app/widgets/image_loader.h"
#include "glaze/compute.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>

#include <initializer_list>

namespace korvid::playback::series_helper {

namespace {

// The series, season and episode of what plays now, as far as known.
struct SeriesContext {
    // Counts as known only when Globals::isValidSeriesId accepts it; a text that is merely not
    // empty may still be reported as missing.
    QString seriesId;
    QString providerName;
    QString seriesName;
    // May stay empty: missingItems does not ask for a year.
    QString seriesYear;
    // Absent or below 1 means unknown, for the season and the episode alike.
    std::optional<qint64> season;
    std::optional<qint64> episode;
    bool operator==(const SeriesContext&) const = default;
};

// Whether what plays now is an episode, judged by the item itself (its stream type, series id or episode code),
// never by the series values an earlier episode left behind.
bool playingEpisode(PlaybackServices& window);
SeriesContext currentSeriesInfo(PlaybackServices& window);
// Starts an episode of the series as a new playback from its beginning (the launch follows 50 ms later).
void playNextEpisode(PlaybackServices& window, const XSeries& series, const XSeriesEpisode& episode,
                     const QString& providerName, const QString& seriesName, const QString& seriesYear);

// The preferences key shared by persistCurrentlyPlayingSeries and
// loadPersistedCurrentlyPlayingSeries.
const QString kRecordKey = QStringLiteral("currently_playing_series");
// Ten minutes, 600,000 ms, counted from the moment an offer was cancelled.
constexpr qint64 kCooldownMs = 10 * 60 * 1000;
// The pause before a second try, used both for a source that is not registered yet and for a
// series-info file that could not be had.
constexpr int kSourceWaitMs = 500;
constexpr int kLaunchDelayMs = 50;
// A series-info reply shorter than this is no series (an error page or a cut body).
constexpr qint64 kSmallestSeriesInfoBytes = 100;

// Screens that show the series themselves: the offer stays away while one of them is on top.
bool suppressingRoute(const QString& name)
{
    return name == u"/list_levels" || name == u"/grid_streams" || name == u"/series_details" ||
           name == u"/stream_details";
}

// The order of the arguments is the order of preference; when all are empty the result is empty
// too.
QString firstNonEmpty(std::initializer_list<QString> texts)
{
    for (const QString& text : texts) {
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Treats 0 and negative numbers as unknown: 0 with a fallback of 3 gives 3, and the result is none
// when the fallback is none as well.
std::optional<qint64> atLeastOne(qint64 value, std::optional<qint64> fallback)
{
    return value >= 1 ? std::optional<qint64>(value) : fallback;
}

bool isValidId(const QString& id)
{
    return Globals::isValidSeriesId(id);
}

// The name set for the current playback goes before the last series name in the globals.
QString globalSeriesName(PlaybackServices& window)
{
    const QString& playing = window.player.currentSeriesName;
    return playing.isEmpty() ? window.globals.lastSeriesName.value_or(QString()) : playing;
}

NextEpisodeFlowState& stateOf(PlaybackServices& window)
{
    return NextEpisodeFlowState::of(window.rootView);
}

// Whole numbers become text, so an id stored as 1234 and one stored as "1234" read the same. Null,
// fractions and other kinds give an empty text.
QString textOf(const Json& value)
{
    if (value.is_string())
        return qs(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// Fills what the current playback does not say from the record of the same source.
void completeFromRecord(PlaybackServices& window, SeriesContext& context)
{
    const bool complete = isValidId(context.seriesId) && context.episode && context.season &&
                          !context.providerName.isEmpty() && !context.seriesName.isEmpty();
    if (complete)
        return;
    const std::optional<Json> record = loadPersistedCurrentlyPlayingSeries(window);
    if (!record)
        return;
    const QString recordSource = textOf(record->value("providerName", Json()));
    // A record of another source says nothing about this playback. With no source known yet, the
    // record's own is taken over below instead.
    if (!context.providerName.isEmpty() && context.providerName != recordSource)
        return;
    Globals& globals = window.globals;
    PlaybackState& resume = globals.playbackState;
    if (context.providerName.isEmpty())
        context.providerName = recordSource;
    const QString recordId = textOf(record->value("seriesId", Json()));
    // What is taken from the record is also written to the globals, and to the resume record where
    // that has no value, so later lookups find it without reading the record again.
    if (!isValidId(context.seriesId) && isValidId(recordId)) {
        context.seriesId = recordId;
        globals.lastSeriesId = recordId;
        if (resume.seriesId.isEmpty())
            resume.seriesId = recordId;
    }
    const QString recordName = textOf(record->value("seriesName", Json()));
    // The stored name is used only together with a valid stored id, and only when the playback
    // gives no name itself.
    if (context.seriesName.isEmpty() && isValidId(recordId) && !recordName.isEmpty()) {
        context.seriesName = recordName;
        window.player.currentSeriesName = recordName;
        if (resume.seriesName.isEmpty())
            resume.seriesName = recordName;
    }
    const QString recordYear = textOf(record->value("seriesYear", Json()));
    if (context.seriesYear.isEmpty() && !recordYear.isEmpty()) {
        context.seriesYear = recordYear;
        globals.lastSeriesYear = recordYear;
    }
    const auto season = coerceToInt(record->value("seriesSeasonNum", Json()));
    // Here and for the episode below, a number under 1 may be replaced, and a stored number
    // replaces it only when above 0.
    if ((!context.season || *context.season < 1) && season && *season > 0) {
        context.season = season;
        globals.lastSeriesSeasonNum = season;
        if (resume.seriesSeasonNum < 1)
            resume.seriesSeasonNum = *season;
    }
    const auto episode = coerceToInt(record->value("seriesEpisodeNum", Json()));
    if ((!context.episode || *context.episode < 1) && episode && *episode > 0) {
        context.episode = episode;
        globals.lastSeriesEpisodeNum = episode;
        if (resume.seriesEpisodeNum < 1)
            resume.seriesEpisodeNum = *episode;
    }
}

// Names the gaps for the log. An empty result is also what both callers rely on before going on:
// it means season and episode are present and at least 1, so later steps can dereference them.
QStringList missingItems(const SeriesContext& context)
{
    QStringList missing;
    if (!isValidId(context.seriesId))
        missing << QStringLiteral("series id");
    if (!context.episode || *context.episode < 1)
        missing << QStringLiteral("episode");
    if (!context.season || *context.season < 1)
        missing << QStringLiteral("season");
    if (context.providerName.isEmpty())
        missing << QStringLiteral("source");
    if (context.seriesName.isEmpty())
        missing << QStringLiteral("series name");
    return missing;
}

// The id is encoded, so characters with a meaning in a query cannot change the address.
QString directSeriesInfoUrl(const ProviderDetails& source, const QString& seriesId)
{
    return XStreamUtils::getBaseURL(source, QStringLiteral("get_series_info")) + QStringLiteral("&series_id=") +
           encodeUriComponent(seriesId);
}

HttpHeaders requestHeaders(Globals& globals)
{
    HttpHeaders headers;
    for (const auto& [name, value] : globals.defaultHeaders)
        headers.insert(name, value);
    return headers;
}

// The window's downloads for one search: its own network manager and the stores it goes through.
struct SeriesDownloads {
    // The headers are copied from the globals here, so a later change to the default headers does
    // not reach a search already running.
    SeriesDownloads(const Logger& logger, const glaze::Clock& clock, Globals& globals)
        : http(logger, clock, network), noCache(logger, clock, network), fetch{logger, http, requestHeaders(globals)}
    {
    }
    // Declared before the stores that are constructed with it: members are built in this order and
    // destroyed in reverse, so the network manager outlives them. Moving it down would break that.
    QNetworkAccessManager network;
    simple_http_cache::HttpCache http;
    NoCachePlainManager noCache;
    XtreamFetchContext fetch;
};

// Gives 0 for a file that does not exist as well as for an empty one, since QFileInfo::size does.
qint64 fileLength(const QString& path)
{
    return QFileInfo(path).size();
}

// The series-info file when it is usable; a file too short to be a series is dropped from the cache.
QCoro::Task<std::optional<QString>> cachedSeriesInfoFile(SeriesDownloads& downloads, const Logger& logger,
                                                         ProviderDetails source, QString seriesId)
{
    try {
        const simple_http_cache::CachedFileInfo file =
            co_await XStreamUtils::getSeriesInfoFile(downloads.fetch, source, seriesId);
        const qint64 length = fileLength(file.path);
        // Covers 1 to 99 bytes. The entry is forgotten so that the next request does not get the
        // same short file again.
        if (length > 0 && length < kSmallestSeriesInfoBytes) {
            logger.logW(
                QStringLiteral("Next episode: series-info file of %1 bytes is corrupt, dropping it").arg(length));
            simple_http_cache::HttpCache::forget(file);
            co_return std::nullopt;
        }
        co_return file.path;
    } catch (const std::exception& error) {
        // A failed download becomes an empty result, so the caller can go on to its next way of
        // getting the series.
        logger.logW(QStringLiteral("Next episode: series-info file unavailable: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

// A fresh series-info body, past every cache; none when it fails or is empty.
QCoro::Task<std::optional<QString>> freshSeriesInfoFile(SeriesDownloads& downloads, const Logger& logger, QString url)
{
    try {
        const CacheRecord record = co_await downloads.noCache.getSingleFile(url, downloads.fetch.headers);
        if (fileLength(record.filePath) > 0)
            co_return record.filePath;
        logger.logW(QStringLiteral("Next episode: the direct series-info fetch was empty"));
    } catch (const std::exception& error) {
        logger.logW(QStringLiteral("Next episode: direct series-info fetch failed: ") +
                    QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// The series for the dialog: the cache, else the series-info file, else a direct fetch, else the file once more
// 500 ms later. None when all of them fail; the parsed series is kept in the cache.
QCoro::Task<std::optional<XSeries>> loadSeriesForDialog(PlaybackServices& window, ProviderDetails source,
                                                        QString seriesId)
{
    // Holding a copy of the shared pointer keeps the scope object alive across the waits below.
    const std::shared_ptr<const glaze::Scope> scope = window.scope;
    const Logger& logger = window.logger;
    const glaze::Clock& clock = window.clock;
    const QString key = parsedSeriesCacheKey(source.name, seriesId);
    json_metadata_cache::JsonMetadataCache metadata(logger);
    std::optional<XSeries> cached = co_await readCachedSeries(metadata, logger, key, BrokenEntry::Remove, scope);
    // A cached series without episodes cannot hold a next one, so it is treated like a miss and
    // loaded again.
    if (cached && !cached->episodes.empty())
        co_return cached;

    // Lives in this coroutine until the end, because the helpers below take it by reference and
    // use it while they wait.
    SeriesDownloads downloads(logger, clock, window.globals);
    auto finding = glaze::withinScope(scope, cachedSeriesInfoFile(downloads, logger, source, seriesId));
    std::optional<QString> path = co_await std::move(finding);
    const QString directUrl = directSeriesInfoUrl(source, seriesId);
    if (!path) {
        auto fetching = glaze::withinScope(scope, freshSeriesInfoFile(downloads, logger, directUrl));
        path = co_await std::move(fetching);
    }
    if (!path) {
        // The address is forgotten before the last try, so that the try does not depend on a reply
        // stored earlier; the pause gives the source a moment to recover.
        downloads.http.forget(directUrl);
        co_await clock.sleep(kSourceWaitMs);
        auto findingAgain = glaze::withinScope(scope, cachedSeriesInfoFile(downloads, logger, source, seriesId));
        path = co_await std::move(findingAgain);
        // After the last try there is nothing left to turn to, so an empty file ends the search
        // instead of going to the parser.
        if (path && fileLength(*path) == 0)
            co_return std::nullopt;
    }
    if (!path)
        co_return std::nullopt;
    // An exception from the parser is not caught here or in findNextEpisode; it reaches the catch
    // in offerNextEpisode, which logs it and clears the flag.
    auto parsing = glaze::withinScope(scope, parseSeriesFile(logger, clock, *path));
    XSeries series = co_await std::move(parsing);
    auto caching = glaze::withinScope(scope, metadata.writeJsonMetadata(key, series.toJson()));
    // A failed write costs only the cache entry: the parsed series is still returned and the offer
    // goes on.
    if (!co_await std::move(caching))
        logger.logW(QStringLiteral("Next episode: the parsed series could not be cached"));
    co_return series;
}

// The series for the automatic continuation: the cache, else the series-info file (fetched afresh when it is too
// short). Throws when no series can be had; writes nothing to the cache.
QCoro::Task<XSeries> loadSeriesForAutoPlay(PlaybackServices& window, ProviderDetails source, QString seriesId)
{
    const std::shared_ptr<const glaze::Scope> scope = window.scope;
    const Logger& logger = window.logger;
    const glaze::Clock& clock = window.clock;
    json_metadata_cache::JsonMetadataCache metadata(logger);
    // Differs from the dialog's lookup in asking for BrokenEntry::Keep, since this way leaves the
    // cache alone.
    std::optional<XSeries> cached = co_await readCachedSeries(
        metadata, logger, parsedSeriesCacheKey(source.name, seriesId), BrokenEntry::Keep, scope);
    if (cached && !cached->episodes.empty())
        co_return std::move(*cached);

    SeriesDownloads downloads(logger, clock, window.globals);
    // Awaited without a catch: a failed download goes up to playNextEpisodeDirectly, which logs it
    // and shows a message.
    auto finding = glaze::withinScope(scope, XStreamUtils::getSeriesInfoFile(downloads.fetch, source, seriesId));
    const simple_http_cache::CachedFileInfo file = co_await std::move(finding);
    QString path = file.path;
    const qint64 length = fileLength(path);
    // A reply of 1 to 99 bytes is fetched once more past the caches, straight from the source's
    // address.
    if (length > 0 && length < kSmallestSeriesInfoBytes) {
        auto fetching = glaze::withinScope(
            scope, downloads.noCache.getSingleFile(directSeriesInfoUrl(source, seriesId), downloads.fetch.headers));
        const CacheRecord fresh = co_await std::move(fetching);
        // The second reply has to reach the limit: 100 bytes pass, while 99 bytes or a missing
        // file, which counts as 0, end in the exception.
        if (fileLength(fresh.filePath) < kSmallestSeriesInfoBytes)
            throw std::runtime_error("the fresh series-info reply is too short");
        path = fresh.filePath;
    }
    auto parsing = glaze::withinScope(scope, parseSeriesFile(logger, clock, path));
    co_return co_await std::move(parsing);
}

// The flag is raised before the search begins. An ending that left it up would make
// showNextEpisodeDialogIfSeries return early from then on, so each way out without a dialog has to
// come through here.
void finishWithoutDialog(PlaybackServices& window)
{
    stateOf(window).dialogShowing = false;
}

// Builds the dialog, pushes it on the navigator and connects its two endings: closed by the user's
// answer, or finished from outside. From here on these handlers, not the search, clear the showing
// flag.
void showDialog(PlaybackServices& window, glaze::Navigator& navigator, const XSeries& series,
                const EpisodeWrapper& next, const SeriesContext& context, bool showCountdown)
{
    NextEpisodeContent content{.coverUrl = series.info.cover,
                               .seriesName = context.seriesName,
                               .seriesYear = context.seriesYear,
                               .seasonText = QString::number(next.season),
                               .episodeNum = QString::number(next.episode.episodeNum),
                               .episodeTitle = next.episode.title};
    auto* dialog = new NextEpisodeDialog(window.clock, widgets::ImageLoader::of(window.rootView), window.logger,
                                         std::move(content), showCountdown);
    glaze::Route* route =
        navigator.pushDialogRoute(dialog, glaze::DialogOptions{.barrierDismissible = false, .barrierColour = {}},
                                  QStringLiteral("NextEpisodeDialog"));
    dialog->setFocus(Qt::OtherFocusReason);
    // The button asks for the focus after the dialog itself, so that it is the one that ends up
    // with it.
    dialog->playNowButton()->setFocus(Qt::OtherFocusReason);
    // The dialog goes after the window's scope ended when the window closes: its endings then touch nothing.
    const std::shared_ptr<const glaze::Scope> scope = window.scope;
    // Closed from outside (the stack popped under it): the offer ends without an answer, and a later one may come.
    QObject::connect(route, &glaze::Route::finished, dialog, [&window, scope, guard = QPointer(dialog)] {
        // The route can finish because of the dialog's own answer or without one; the guard covers
        // a dialog that is already gone.
        if (guard)
            guard->abandon();
        if (!scope->ended())
            stateOf(window).dialogShowing = false;
    });
    // The route and the navigator may be destroyed before the user answers. Guarded pointers then
    // turn null, and the handler skips the removal.
    QPointer<glaze::Route> routeGuard(route);
    QPointer<glaze::Navigator> navigatorGuard(&navigator);
    // The series, the episode and the context are captured by copy, because the search that found
    // them has long returned when the answer comes.
    QObject::connect(dialog, &NextEpisodeDialog::closed, dialog,
                     [&window, scope, routeGuard, navigatorGuard, series, episode = next.episode, context](
                         const QString& result, bool play) {
                         if (scope->ended())
                             return;
                         NextEpisodeFlowState& state = stateOf(window);
                         state.dialogShowing = false;
                         // Only a result of "cancelled" starts the cooldown; other endings leave a
                         // later offer free to come.
                         if (result == u"cancelled")
                             state.cooldownStartMs = window.clock.nowMs();
                         // A route that has already finished is not removed a second time.
                         if (navigatorGuard && routeGuard && !routeGuard->isFinished())
                             navigatorGuard->removeRoute(routeGuard, result);
                         // Playing comes last, after the flag is cleared and the dialog's route is
                         // taken off the screen.
                         if (play)
                             playNextEpisode(window, series, episode, context.providerName, context.seriesName,
                                             context.seriesYear);
                     });
}

// The search behind the dialog; every ending without a dialog clears the flow's flag.
QCoro::Task<> findNextEpisode(PlaybackServices& window, SeriesContext context, NextEpisodeOffer offer)
{
    // Runs through its steps in order: source, series, position of the current episode, successor,
    // dialog. The caller must have checked the context with missingItems, as season and episode
    // are dereferenced below.
    const Logger& logger = window.logger;
    const Provider* provider = window.globals.pds.find(context.providerName);
    if (!provider) {
        // Sources may still be loading after a resume: look once more shortly.
        co_await window.clock.sleep(kSourceWaitMs);
        // The search begins again only when the source has turned up by now; otherwise it gives up
        // after this one pause.
        if (window.globals.pds.find(context.providerName)) {
            co_await findNextEpisode(window, std::move(context), offer);
            co_return;
        }
        util::showToastShort(logger, QStringLiteral("Provider not loaded yet. Please try again."));
        finishWithoutDialog(window);
        co_return;
    }
    // A copy, because the list of sources may change while the series is loading and the pointer
    // would then be of no use.
    const ProviderDetails source = provider->details;
    std::optional<XSeries> series = co_await loadSeriesForDialog(window, source, context.seriesId);
    if (!series) {
        util::showToastShort(logger, QStringLiteral("Could not load series data. Please try again later."));
        finishWithoutDialog(window);
        co_return;
    }
    const std::vector<EpisodeWrapper> ordered = flattenEpisodes(*series);
    if (ordered.empty()) {
        logger.logI(QStringLiteral("Next episode: the series has no episodes"));
        finishWithoutDialog(window);
        co_return;
    }
    // The current episode itself must be in the list. If the source numbers its episodes
    // differently, there is no offer instead of one counted from an unknown place.
    const bool currentFound = std::any_of(ordered.begin(), ordered.end(), [&](const EpisodeWrapper& entry) {
        return entry.season == context.season && entry.episodeNum == context.episode;
    });
    if (!currentFound) {
        logger.logI(
            QStringLiteral("Next episode: S%1E%2 is not in the series").arg(*context.season).arg(*context.episode));
        finishWithoutDialog(window);
        co_return;
    }
    const std::optional<EpisodeWrapper> next = findSuccessor(ordered, *context.season, *context.episode);
    if (!next) {
        logger.logI(QStringLiteral("Next episode: no episode after S%1E%2").arg(*context.season).arg(*context.episode));
        // Someone who asked for the next episode is told there is none; an automatic offer near
        // the end just does not appear.
        if (offer.isManualCall)
            util::showToastShort(logger, QStringLiteral("No more episodes available."));
        finishWithoutDialog(window);
        co_return;
    }
    // Looked up again, since the screen may have changed while the series was loading.
    glaze::UiKit* kit = glaze::UiKit::of(window.rootView);
    if (!kit) {
        finishWithoutDialog(window);
        co_return;
    }
    // The showing flag stays up on this way out; the dialog's handlers take it down.
    showDialog(window, kit->navigator(), *series, *next, context, offer.showCountdown);
}

QCoro::Task<> offerNextEpisode(PlaybackServices& window, SeriesContext context, NextEpisodeOffer offer)
{
    // Let the caller finish first.
    co_await window.clock.sleep(0);
    glaze::UiKit* kit = glaze::UiKit::of(window.rootView);
    if (!kit) {
        window.logger.logI(QStringLiteral("Next episode: no screen to show the offer on"));
        finishWithoutDialog(window);
        co_return;
    }
    // Checked once, after the caller has finished and before any loading, so that no series is
    // fetched for an offer that would not be shown.
    const QString routeName = kit->navigator().currentRouteName();
    if (suppressingRoute(routeName)) {
        window.logger.logI(QStringLiteral("Next episode: not offered over ") + routeName);
        finishWithoutDialog(window);
        co_return;
    }
    try {
        co_await findNextEpisode(window, std::move(context), offer);
    } catch (const std::exception& error) {
        // Catches what the search or the dialog's setup throws, so the flag comes down after an
        // error too and the next offer is possible.
        window.logger.logW(QStringLiteral("Next episode: search failed: ") + QString::fromUtf8(error.what()));
        util::showToastShort(window.logger, QStringLiteral("Error finding next episode. Check logs."));
        finishWithoutDialog(window);
    }
}

// The automatic counterpart of findNextEpisode: no dialog, no flag and no message when the series
// has ended. Errors are left to the caller, which catches them.
QCoro::Task<> findAndPlayNextEpisode(PlaybackServices& window, SeriesContext context, ProviderDetails source)
{
    const Logger& logger = window.logger;
    const XSeries series = co_await loadSeriesForAutoPlay(window, source, context.seriesId);
    const std::vector<EpisodeWrapper> ordered = flattenEpisodes(series);
    const std::optional<EpisodeWrapper> next = findSuccessor(ordered, *context.season, *context.episode);
    if (!next) {
        logger.logI(
            QStringLiteral("Next episode: nothing to play after S%1E%2").arg(*context.season).arg(*context.episode));
        co_return;
    }
    playNextEpisode(window, series, next->episode, context.providerName, context.seriesName, context.seriesYear);
}

// Takes the digits after a series_id parameter: "?type=a&series_id=512" gives 512. The name must
// follow "?" or "&", so "my_series_id=7" does not match.
std::optional<QString> seriesIdFromLink(const QString& link)
{
    static const QRegularExpression pattern(QStringLiteral("[?&]series_id=(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(link);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

}  // namespace

// Whole numbers are taken as they are and fractions lose their decimals, so 3.9 gives 3. A text
// has to be a number from end to end: "12" gives 12 and "12a" gives none, as do null, booleans and
// other kinds.
std::optional<qint64> coerceToInt(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return static_cast<qint64>(value.get<double>());
    if (value.is_string()) {
        const QString text = qs(value.get<std::string>());
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

namespace {

bool playingEpisode(PlaybackServices& window)
{
    Globals& globals = window.globals;
    if (globals.currentStream) {
        const XStream& item = *globals.currentStream;
        // A clear stream type decides at once, so an item of type "movie" is no episode even with
        // an episode code in its name. For other types the series id or the code decides.
        if (item.streamType == u"series")
            return true;
        if (item.streamType == u"movie" || item.streamType == u"live")
            return false;
        return isValidId(item.seriesId) || readEpisodeCode(item.name).has_value();
    }
    // With no current item, as after a restart, the resume record answers instead; a live record
    // is not an episode whatever series id it holds.
    const PlaybackState& record = globals.playbackState;
    return !record.isLiveStream && (record.listType == ListType::Series || isValidId(record.seriesId));
}

}  // namespace

namespace {

// Uses the first of three places that knows a series: the current item, the resume record, the
// last series in the globals. When none does, just the source name is set and missingItems reports
// the rest.
SeriesContext currentSeriesInfo(PlaybackServices& window)
{
    Globals& globals = window.globals;
    const PlaybackState& record = globals.playbackState;
    SeriesContext context;
    context.providerName = globals.currentProviderName;
    const QString globalName = globalSeriesName(window);
    const QString globalYear = globals.lastSeriesYear.value_or(QString());
    if (globals.currentStream && globals.currentStream->streamType == u"series" &&
        !globals.currentStream->seriesId.isEmpty()) {
        const XStream& item = *globals.currentStream;
        context.seriesId = item.seriesId;
        // The item may carry an id without a name or a year, so each is looked for on its own:
        // item, resume record, then globals.
        context.seriesName = firstNonEmpty({item.seriesName, record.seriesName, globalName});
        context.seriesYear = firstNonEmpty({item.seriesYear, record.seriesYear, globalYear});
        // The numbers come from the resume record, not from the item; one below 1 gives way to the
        // last known number in the globals.
        context.episode = atLeastOne(record.seriesEpisodeNum, globals.lastSeriesEpisodeNum);
        context.season = atLeastOne(record.seriesSeasonNum, globals.lastSeriesSeasonNum);
    } else if (!record.seriesId.isEmpty()) {
        // In this case all fields come from the resume record and nothing is mixed in from the
        // globals, so a number below 1 stays and is reported as missing.
        context.seriesId = record.seriesId;
        context.seriesName = record.seriesName;
        context.seriesYear = record.seriesYear;
        context.episode = record.seriesEpisodeNum;
        context.season = record.seriesSeasonNum;
    } else if (isValidId(globals.lastSeriesId)) {
        context.seriesId = globals.lastSeriesId;
        context.episode = globals.lastSeriesEpisodeNum;
        context.season = globals.lastSeriesSeasonNum;
        context.seriesName = globalName;
        context.seriesYear = globalYear;
    }
    return context;
}

}  // namespace

// Stores a snapshot of the resume record with its gaps in the series fields filled from the
// globals and the current item. Values the record already has are left alone.
void persistCurrentlyPlayingSeries(PlaybackServices& window)
{
    Globals& globals = window.globals;
    Json object = globals.playbackState.toJson();
    const std::optional<XStream>& item = globals.currentStream;
    // The last series id goes before the item's own; with neither valid the text is empty and no
    // id is written.
    const QString fallbackId = isValidId(globals.lastSeriesId)     ? globals.lastSeriesId
                               : item && isValidId(item->seriesId) ? item->seriesId
                                                                   : QString();
    if (!isValidId(textOf(object.value("seriesId", Json()))) && !fallbackId.isEmpty())
        object["seriesId"] = utf8(fallbackId);
    const QString fallbackName = firstNonEmpty({globalSeriesName(window), item ? item->seriesName : QString()});
    if (textOf(object.value("seriesName", Json())).isEmpty() && !fallbackName.isEmpty())
        object["seriesName"] = utf8(fallbackName);
    const QString fallbackYear =
        firstNonEmpty({globals.lastSeriesYear.value_or(QString()), item ? item->seriesYear : QString()});
    if (textOf(object.value("seriesYear", Json())).isEmpty() && !fallbackYear.isEmpty())
        object["seriesYear"] = utf8(fallbackYear);
    // Replaces a number that is absent, unreadable or below 1, and only with one above 0: a stored
    // season of 0 and a last season of 2 give 2.
    const auto fill = [&object](const char* key, const std::optional<qint64>& fallback) {
        const auto stored = coerceToInt(object.value(key, Json()));
        if ((!stored || *stored < 1) && fallback && *fallback > 0)
            object[key] = *fallback;
    };
    fill("seriesSeasonNum", globals.lastSeriesSeasonNum);
    fill("seriesEpisodeNum", globals.lastSeriesEpisodeNum);
    globals.prefs().setString(kRecordKey, qs(object.dump()));
}

std::optional<Json> loadPersistedCurrentlyPlayingSeries(PlaybackServices& window)
{
    const QString text = window.globals.prefs().getString(kRecordKey);
    if (text.isEmpty())
        return std::nullopt;
    // The stored text may be damaged, so it is parsed by a function that gives none on failure,
    // and the caller goes on without a record.
    const std::optional<Json> parsed = tryParseOutsideJson(utf8(text));
    if (!parsed) {
        window.logger.logW(
            QStringLiteral("loadPersistedCurrentlyPlayingSeries: Error reading persisted data: not a JSON text"));
        return std::nullopt;
    }
    // Only an object is handed out, because callers read it with value(), which throws on other
    // kinds of JSON.
    return parsed->is_object() ? parsed : std::nullopt;
}

// Can be called on each tracking tick near the end of an episode, so the quick refusals come first
// and nothing is loaded until all checks have passed.
void showNextEpisodeDialogIfSeries(PlaybackServices& window, NextEpisodeOffer offer)
{
    NextEpisodeFlowState& state = stateOf(window);
    const Logger& logger = window.logger;
    // After a cancel, a call 599,999 ms later is still refused and one at 600,000 ms goes on. An
    // offer with ignoreCooldown set skips the wait.
    if (!offer.ignoreCooldown && state.cooldownStartMs && window.clock.nowMs() - *state.cooldownStartMs < kCooldownMs) {
        logger.logI(QStringLiteral("Next episode: within the cooldown after a cancel"));
        return;
    }
    if (state.dialogShowing)
        return;
    if (!playingEpisode(window)) {
        logger.logI(QStringLiteral("Next episode: not an episode, no offer"));
        return;
    }
    SeriesContext context = currentSeriesInfo(window);
    // Has to run before the check for gaps below, as it may close them from the stored record.
    completeFromRecord(window, context);
    if (const QStringList missing = missingItems(context); !missing.isEmpty()) {
        logger.logI(QStringLiteral("Next episode: missing ") + missing.join(QStringLiteral(", ")));
        return;
    }
    // Raised before the coroutine starts, so another call during the loading finds it and does not
    // begin a second search.
    state.dialogShowing = true;
    window.start(offerNextEpisode(window, std::move(context), offer));
}

// Continues with the next episode without asking. It neither reads nor changes the dialog's flag
// and cooldown, and unlike the dialog way it does not use the stored record.
QCoro::Task<> playNextEpisodeDirectly(PlaybackServices& window)
{
    const Logger& logger = window.logger;
    if (!playingEpisode(window)) {
        logger.logI(QStringLiteral("Next episode: not an episode, nothing to continue"));
        co_return;
    }
    SeriesContext context = currentSeriesInfo(window);
    Globals& globals = window.globals;
    // A last way to an id: the item's own link may name the series in its query.
    if (!isValidId(context.seriesId) && globals.currentStream) {
        if (const auto fromLink = seriesIdFromLink(globals.currentStream->link))
            context.seriesId = *fromLink;
    }
    // No store links a series name to its id, so a search by name finds nothing.
    if (!missingItems(context).isEmpty()) {
        util::showToastShort(logger, QStringLiteral("Cannot auto-play: Missing series information"));
        co_return;
    }
    const Provider* provider = globals.pds.find(context.providerName);
    if (!provider) {
        co_await window.clock.sleep(kSourceWaitMs);
        // Starting over rebuilds the context as well, so a playback that changed during the pause
        // is judged anew.
        if (window.globals.pds.find(context.providerName)) {
            co_await playNextEpisodeDirectly(window);
            co_return;
        }
        util::showToastShort(logger, QStringLiteral("Provider not loaded yet. Cannot auto-play."));
        co_return;
    }
    try {
        // The context and the source details go in by value, so the coroutine keeps its own copies
        // while it loads.
        co_await findAndPlayNextEpisode(window, context, provider->details);
    } catch (const std::exception& error) {
        logger.logW(QStringLiteral("Next episode: auto-play failed: ") + QString::fromUtf8(error.what()));
        util::showToastShort(logger, QStringLiteral("Error auto-playing next episode. Check logs."));
    }
}

namespace {

// Works out the episode's address, describes it as a stream, clears the old resume record, names
// the new item and launches it a moment later. The ways out for an unknown source and an unusable
// episode lie before the clear, so they leave the record as it was.
void playNextEpisode(PlaybackServices& window, const XSeries& series, const XSeriesEpisode& episode,
                     const QString& providerName, const QString& seriesName, const QString& seriesYear)
{
    Globals& globals = window.globals;
    const Logger& logger = window.logger;
    const Provider* provider = globals.pds.find(providerName);
    if (!provider) {
        logger.logW(QStringLiteral("Next episode: the source %1 is not registered").arg(providerName));
        return;
    }
    // Copied, because the launch further down runs after this function has returned.
    const ProviderDetails source = provider->details;
    const QString extension = episode.containerExtension.isEmpty() ? QStringLiteral("ts") : episode.containerExtension;
    QString base = XStreamUtils::getStreamURLBase(source, QStringLiteral("series"));
    // Avoids a double slash: a base that ends in one, with id 812 and extension mkv, ends in
    // "/812.mkv". Without an extension from the source, "ts" is used.
    if (base.endsWith(u'/'))
        base.chop(1);
    // The id and extension come from the panel: encoded, so they stay one path segment.
    const QString address = base + QStringLiteral("/") + encodeUriComponent(episode.id) + QStringLiteral(".") +
                            encodeUriComponent(extension);
    // An episode code in the title goes before the season field: a field of 1 and a title with
    // S02E03 give season 2. The episode number is still taken from its own field.
    qint64 season = episode.season;
    if (const std::optional<EpisodeCode> code = readEpisodeCode(episode.title); code && code->season >= 0)
        season = code->season;
    const qint64 episodeNum = episode.episodeNum;
    // The series' own id is preferred, then the last known one; the text stays empty when neither
    // is valid.
    const QString seriesId = isValidId(series.info.seriesId)   ? series.info.seriesId
                             : isValidId(globals.lastSeriesId) ? globals.lastSeriesId
                                                               : QString();
    const QString name = episode.title.isEmpty() ? QStringLiteral("Episode %1").arg(episodeNum) : episode.title;
    // When the episode has details, their cover is used even if it is empty; the series cover
    // stands in only when there are no details.
    const QString icon = episode.info ? episode.info->cover : series.info.cover;

    // The episode is put into the JSON form that XStream::fromJson reads, so it goes through that
    // conversion like other stored streams.
    Json object = Json::object();
    object["num"] = 0;
    object["name"] = utf8(name);
    object["stream_type"] = "series";
    object["stream_id"] = utf8(episode.id);
    object["stream_icon"] = utf8(icon);
    object["rating"] = episode.info ? utf8(QString::number(episode.info->rating)) : std::string("0");
    object["rating_5based"] = 0.0;
    object["added"] = utf8(episode.added);
    object["category_id"] = utf8(series.info.categoryId);
    object["container_extension"] = utf8(extension);
    object["custom_sid"] = "";
    object["direct_source"] = utf8(episode.directSource);
    object["series_id"] = utf8(seriesId);
    object["series_name"] = utf8(seriesName);
    object["series_year"] = utf8(seriesYear);
    XStream stream;
    // The conversion can throw; returning here keeps the current playback and its record
    // untouched.
    try {
        stream = XStream::fromJson(object);
    } catch (const std::exception& error) {
        logger.logW(QStringLiteral("Next episode: the episode cannot be played: ") + QString::fromUtf8(error.what()));
        return;
    }

    // A new playback from its start: the record keeps nothing of the one before, the browser's rows included.
    globals.playbackState.clear(globals);
    // Season and episode number are passed along here, because the JSON above has no fields for
    // them.
    const StreamLaunch launch{stream, providerName, series.info.categoryId, 0,
                              EpisodeOfSeries{seriesId, seriesName, seriesYear, season, episodeNum}};
    // The new item is named right away, before the delayed launch, so it is already the current
    // one when the address starts.
    nameStreamNowPlaying(window, launch, address);

    logger.logI(QStringLiteral("Next episode: playing ") + name);
    // The window's clock: its timer stops for good when the window closes.
    window.clock.singleShot(kLaunchDelayMs, window.rootView, [&window, address, source] {
        // Requirements of the previous playback are reset just before the launch, so its header
        // and proxy settings do not carry over to the new address.
        window.globals.resetPlaybackRequirements();
        window.start(launchVideoURLAndPopContext(window, address, false, source));
    });
}

}  // namespace

}  // namespace korvid::playback::series_helper
