#include "app/playback/video_control.h"

#include "app/catalogue/channel_lookup.h"
#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/foundation/stream_history.h"
#include "app/foundation/util/toast.h"
#include "app/foundation/watch_history.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/episode_code.h"
#include "app/playback/multi_view_selection.h"
#include "app/playback/player_globals.h"
#include "app/playback/series_helper.h"
#include "app/playback/timeshift.h"
#include "app/playback/tuner_listen.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "app/sources/xstream.h"
#include "app/sources/xstream_utils.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace korvid::playback {

namespace {

const QString kCurrentLiveStreamKey = QStringLiteral("current_live_stream");
const QString kCurrentlyPlayingSeriesKey = QStringLiteral("currently_playing_series");

NativeAppCommunication* channelOf(PlaybackServices& window)
{
    return window.channelClient();
}

// Gives the event loop time to draw a frame (the indicator just shown) before the media switch, and splits the
// launch's bookkeeping and the switch's own work into two stretches of the GUI thread rather than one.
constexpr int kFrameBeforeSwitchMs = 50;

void showBufferingIndicator(PlaybackServices& window)
{
    window.bufferingIndicator.startBuffering();
    if (auto* comm = channelOf(window))
        comm->showGlazeView();
}

void closeSheetAndDrawers(PlaybackServices& window)
{
    if (const std::optional<MainScreenCalls> screen = window.mainScreen())
        screen->closeSheetAndDrawers();
}

// The live record that stands for a playing channel.
XStream liveRecord(const XChannel& channel)
{
    XStream stream;
    stream.name = channel.name;
    stream.streamIcon = channel.streamIcon;
    stream.epgChannelId = channel.epgChannelId;
    stream.link = channel.link;
    stream.streamId = QString::number(channel.streamId);
    stream.streamType = QStringLiteral("live");
    return stream;
}

// A movie or live launch leaves no series context of an earlier episode behind.
void clearSeriesContext(Globals& globals, PlayerGlobals& player)
{
    globals.lastSeriesId.clear();
    globals.lastSeriesSeasonNum.reset();
    globals.lastSeriesEpisodeNum.reset();
    player.currentSeriesName.clear();
    globals.playbackState.seriesId.clear();
    globals.playbackState.seriesName.clear();
    globals.playbackState.seriesSeasonNum = 0;
    globals.playbackState.seriesEpisodeNum = 0;
}

void rememberCategory(Globals& globals, const QString& providerName, const QString& categoryId)
{
    globals.lastCategoryIdMap.insert(providerName, categoryId);
    if (const auto* categories = globals.p.cats.find(providerName)) {
        if (const XCategory* category = categories->find(categoryId)) {
            const QString name = globals.categoryName(*category);
            globals.lastCategoryNameMap.insert(providerName, name);
            globals.currentCategoryName = name;
            globals.playbackState.categoryName = name;
        }
    }
}

// The channel as what plays now: the window's now-playing values and the resume record (saved).
void nameNowPlaying(PlaybackServices& window, const ExtendedChannelInfo& launch, const QString& address)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const XChannel& channel = launch.channel;
    globals.currentUrl = address;
    globals.currentProviderName = launch.providerName;
    globals.currentCategoryIndex = launch.categoryId;
    globals.currentStreamId = channel.streamId;
    globals.currentStream = liveRecord(channel);
    globals.currentLiveStream = true;
    player.currentChannelName = channel.name;
    rememberCategory(globals, launch.providerName, launch.categoryId);
    clearSeriesContext(globals, player);

    PlaybackState& record = globals.playbackState;
    record.url = address;
    record.isPlex = false;
    record.isLiveStream = true;
    record.listType = ListType::Tv;
    record.providerName = launch.providerName;
    record.categoryIndex = launch.categoryId;
    record.streamId = channel.streamId;
    record.streamName = channel.name;
    record.positionMs = 0;
    record.vodStreamId.clear();
    record.seriesId.clear();
    record.saveToPrefs(globals);
}

std::optional<qint64> parseNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The display name of a movie's or a series' category, "" when the catalogue does not hold it.
QString streamCategoryName(Globals& globals, const QString& providerName, const QString& categoryId, bool series)
{
    const auto* categories = (series ? globals.p.seriesCats : globals.p.vodCats).find(providerName);
    const XCategory* category = categories ? categories->find(categoryId) : nullptr;
    return category ? globals.categoryName(*category, series ? CategoryKind::series : CategoryKind::movie) : QString();
}

// The series of an episode launch: as its launcher knows it, else as the episode's name says (-1: not said). The
// series id is the record's, else the launcher's, else one made from the series name.
EpisodeOfSeries seriesOfEpisode(const StreamLaunch& launch)
{
    const XStream& stream = launch.stream;
    EpisodeOfSeries known = launch.series.value_or(EpisodeOfSeries{.season = -1, .episode = -1});
    if (!launch.series) {
        const EpisodeName parsed = parseEpisodeName(stream.name);
        known.seriesName = parsed.seriesName;
        known.seriesYear = stream.seriesYear;
        known.season = parsed.season.value_or(-1);
        known.episode = parsed.episode.value_or(-1);
    }
    if (Globals::isValidSeriesId(stream.seriesId))
        known.seriesId = stream.seriesId;
    else if (!Globals::isValidSeriesId(known.seriesId))
        known.seriesId = seriesIdFromName(known.seriesName.isEmpty() ? stream.name : known.seriesName);
    return known;
}

// Locks and tunes a tuner for a tuner-channel address and returns the local address its stream arrives at; ""
// after a toast that says why nothing can stream.
QCoro::Task<QString> tuneLegacyHomerun(PlaybackServices& window, QString tunerUrl)
{
    const std::optional<TunerChannel> tuner = parseTunerChannel(tunerUrl);
    TunerControl* tuners = window.player.tuners;
    const QString address = tuner && tuners ? tuners->address(tuner->deviceId) : QString();
    if (address.isEmpty()) {
        util::showToastLong(window.logger, QStringLiteral("HDHomeRun device %1 is not known yet: add it under Add "
                                                          "Provider, HDHomeRun Tuner.")
                                               .arg(tuner ? tuner->deviceId : tunerUrl));
        co_return QString();
    }
    const QString listenUrl = setupHomeRunListenURL(window, tunerUrl);
    if (listenUrl.isEmpty()) {
        util::showToastLong(window.logger, QStringLiteral("No network interface reaches this tuner."));
        co_return QString();
    }
    const bool streaming =
        co_await tuners->setupAndStart(address, tuners->tunerCount(tuner->deviceId),
                                       QStringLiteral("auto:") + tuner->channel, tuner->program, listenUrl);
    co_return streaming ? listenUrl : QString();
}

}  // namespace

QString seriesIdFromName(const QString& name)
{
    // FNV-1a over the UTF-16 units: the same name gives the same id on every run.
    quint64 hash = 1469598103934665603ULL;
    for (const QChar unit : name) {
        hash ^= unit.unicode();
        hash *= 1099511628211ULL;
    }
    return QString::number(hash & 0x7fffffffffffffffULL);
}

QString liveAddress(const ProviderDetails& source, const XChannel& channel, QString* refusal)
{
    if (!channel.link.isEmpty()) {
        if (channel.link.startsWith(u"hdhomerun:"))
            return channel.link;
        XStream linked;
        linked.link = channel.link;
        const StreamUrl checked = XStreamUtils::buildStreamUrl(source, linked);
        if (!checked.ok() && refusal)
            *refusal = checked.error;
        return checked.url;
    }
    return XStreamUtils::getStreamURLBase(source, QStringLiteral("live")) + u'/' + QString::number(channel.streamId) +
           (source.hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
}

EpisodeName parseEpisodeName(const QString& streamName)
{
    // The position tracking reads the code alike: the history it writes and the series page must name the series
    // alike.
    EpisodeName parsed;
    const std::optional<EpisodeCode> code = readEpisodeCode(streamName);
    parsed.seriesName = code ? code->seriesName : streamName.trimmed();
    if (parsed.seriesName.isEmpty())
        parsed.seriesName = QStringLiteral("Unknown Series (from stream.name: %1)").arg(streamName);
    if (code) {
        if (code->season >= 0)
            parsed.season = code->season;
        if (code->episode >= 0)
            parsed.episode = code->episode;
    }
    return parsed;
}

std::optional<int> extractYearFromTitle(const QString& title, int currentYear)
{
    static const QRegularExpression kYear(QStringLiteral("[\\(\\[\\s-]+(19\\d{2}|20\\d{2})[\\)\\]\\s]*$"));
    const QRegularExpressionMatch match = kYear.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    if (year > 1900 && year <= currentYear)
        return year;
    return std::nullopt;
}

QString getUserAgent(PlaybackServices& window)
{
    const QString stored = window.globals.prefs().getString(QStringLiteral("UA"));
    return !stored.isEmpty() ? stored
                             : QStringLiteral(
                                   "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                                   "(KHTML, like Gecko) Chrome/142.0.0.0 Safari/537.36");
}

QString setupHomeRunListenURL(PlaybackServices& window, const QString& tunerUrl)
{
    const auto tuner = parseTunerChannel(tunerUrl);
    PlayerGlobals& player = window.player;
    const QHostAddress tunerAddress(tuner && player.tuners ? player.tuners->address(tuner->deviceId) : QString());
    // The interface whose subnet holds the tuner: address prefixes miss networks such as 172.17-31, and a guess on
    // another network would lock a tuner that streams nowhere. A loopback tuner (a local stand-in) streams to
    // loopback.
    const std::optional<QHostAddress> local = tunerAddress.isNull() ? std::nullopt
                                              : tunerAddress.isLoopback()
                                                  ? std::optional(QHostAddress(QHostAddress::LocalHost))
                                                  : listenAddressFor(tunerAddress, player.interfaceAddresses());
    if (!local) {
        window.logger.logW(QStringLiteral("Failed to get localIP second way -- ABORT"));
        return {};
    }
    const std::optional<quint16> port = player.takeListenPort(*local);
    if (!port) {
        window.logger.logW(QStringLiteral("No free local port to receive the tuner stream on"));
        return {};
    }
    return QStringLiteral("rtp://%1:%2").arg(local->toString()).arg(*port);
}

QCoro::Task<> launchVideoURLAndPopContext(PlaybackServices& window, QString url, bool live, ProviderDetails source,
                                          std::optional<ExtendedChannelInfo> channel)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const Logger& log = window.logger;
    if (url.isEmpty()) {
        log.logW(QStringLiteral("launchVideoURLAndPopContext: empty address, nothing to play"));
        co_return;
    }
    globals.currentLiveStream = live;
    globals.prefs().setBool(kCurrentLiveStreamKey, live);
    globals.currentProviderDetails = source;
    globals.currentUrl = url;
    player.liveChannel.reset();
    if (live)
        player.liveChannel = std::move(channel);
    // The buffering look of every launch, shown again here since a launch's own waits (leaving timeshift) may have
    // let the player's reports hide it.
    showBufferingIndicator(window);
    player.currentOriginalUrl = url;
    if (!live) {
        globals.currentPlaybackHeaderOverrides = !globals.currentPlaybackHeaderOverrides.empty()
                                                     ? globals.currentPlaybackHeaderOverrides
                                                     : globals.defaultHeaders;
    }

    // A tuner stream of this window ends when anything else is launched, another tuner stream included; so does
    // the keep-alive of a Plex live session (a Plex live launch starts its own once the player has its address).
    if (player.tuners)
        player.tuners->releaseStreams();
    if (player.plex.stopLiveKeepAlive)
        player.plex.stopLiveKeepAlive();
    QString playUrl = url;
    if (playUrl.startsWith(u"hdhomerun:")) {
        auto tuning = glaze::withinScope(window.scope, tuneLegacyHomerun(window, url));
        playUrl = co_await std::move(tuning);
        if (playUrl.isEmpty())
            co_return;
    }

    // Retries go through relaunchLastVideoURL: every launch here starts the address's failure count afresh, so a
    // user's own launch after a give-up is tried again normally.
    player.videoRetryHistory.clear();
    if (playUrl != player.lastLaunchedUrl)
        player.lastPlaybackError.reset();
    player.lastLaunchedUrl = playUrl;

    co_await window.clock.sleep(kFrameBeforeSwitchMs);
    if (NativeAppCommunication* comm = channelOf(window)) {
        auto switching = glaze::withinScope(window.scope, comm->setMedia(playUrl));
        co_await std::move(switching);
    }
    if (const std::optional<MainScreenCalls> screen = window.mainScreen())
        screen->showVideo();
}

QCoro::Task<> launchVideo(PlaybackServices& window, ExtendedChannelInfo launch)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const XChannel& channel = launch.channel;
    const Provider* provider = globals.pds.find(launch.providerName);
    if (!provider)
        throw std::runtime_error("launchVideo: the source is not registered");
    const ProviderDetails source = provider->details;
    globals.currentProviderDetails = source;
    QString refusal;
    const QString address = liveAddress(source, channel, &refusal);
    if (address.isEmpty()) {
        util::showToastLong(window.logger,
                            refusal.isEmpty() ? QStringLiteral("This channel has no address.") : refusal);
        co_return;
    }
    if (player.mvSelectMode) {
        co_await selectForMultiView(window, channel.name, address, MultiViewCaller::LaunchVideo);
        co_return;
    }
    window.logger.logI(QStringLiteral("launchVideo: ") + channel.name);

    // Shown at once: leaving timeshift below may wait for the host.
    showBufferingIndicator(window);
    closeSheetAndDrawers(window);

    recordChannelVisit(globals, XChannelHistory{launch.providerName, launch.categoryId, window.clock.nowMs(), channel},
                       kChannelHistoryLimit);
    nameNowPlaying(window, launch, address);

    // This launch plays the channel itself: leaving timeshift must not relaunch it first.
    co_await exitTimeshiftMode(window, TimeshiftExit::withoutRelaunch);
    player.isInTimeshiftMode = false;
    globals.resetPlaybackRequirements();
    // Named first: GCC 12 destroys a temporary argument of a coroutine twice when it is made inside co_await.
    std::optional<ExtendedChannelInfo> playing = std::move(launch);
    co_await launchVideoURLAndPopContext(window, address, true, source, std::move(playing));
}

QCoro::Task<bool> launchVideoChan(PlaybackServices& window, QString providerName, XChannel channel)
{
    Globals& globals = window.globals;
    const bool multiView = window.player.mvSelectMode;
    if (NativeAppCommunication* comm = channelOf(window); comm && !multiView)
        comm->setMediaTitle(channel.name);
    const std::optional<ChannelLocation> location =
        xstream::findChannelLocation(globals.pds, globals.p, providerName, channel);
    if (!location) {
        util::showToastShort(window.logger,
                             multiView ? QStringLiteral("Cannot add channel: not found in current providers")
                                       : QStringLiteral("Unable to find %1 in current providers").arg(channel.name));
        co_return false;
    }
    if (multiView) {
        const QString address = liveAddress(globals.pds.find(location->providerName)->details, channel);
        if (!address.isEmpty())
            co_await selectForMultiView(window, channel.name, address, MultiViewCaller::LaunchVideoChan);
        co_return true;
    }
    // The browser reopens on the channel's row of its category; the launch saves the record.
    globals.playbackState.channelListIndex = location->index;
    // The catalogue's record travels on, as the browser's would: the source's address, name and archive of now.
    std::optional<ExtendedChannelInfo> launch =
        getChannelInCategory(globals.p, location->providerName, location->categoryId, channel.streamId);
    co_await launchVideo(window, std::move(*launch));
    co_return true;
}

QCoro::Task<> launchLiveAddress(PlaybackServices& window, QString url, ProviderDetails source, QString groupName)
{
    Globals& globals = window.globals;
    globals.currentProviderName = source.name;
    globals.currentCategoryName = std::move(groupName);
    globals.currentStreamId = -1;
    globals.resetPlaybackRequirements();
    co_await launchVideoURLAndPopContext(window, std::move(url), true, std::move(source));
}

QCoro::Task<bool> launchArchive(PlaybackServices& window, ExtendedChannelInfo launch, qint64 channelRow,
                                qint64 targetMs)
{
    Globals& globals = window.globals;
    const Provider* provider = globals.pds.find(launch.providerName);
    if (!provider)
        throw std::runtime_error(
            QStringLiteral("Provider '%1' is not registered").arg(launch.providerName).toStdString());
    // The switch plays this channel's archive: the host is offered its timeshift from the switch on.
    std::optional<ExtendedChannelInfo> before = std::exchange(window.player.liveChannel, launch);
    const std::shared_ptr<const glaze::Scope> scope = window.scope;
    bool switched = false;
    try {
        switched = co_await seekToTimeshiftTime(window, targetMs, launch.channel, provider->details);
    } catch (...) {
        if (!scope->ended())
            window.player.liveChannel = std::move(before);
        throw;
    }
    if (!switched) {
        window.player.liveChannel = std::move(before);
        co_return false;
    }
    globals.currentProviderName = launch.providerName;
    globals.currentCategoryIndex = launch.categoryId;
    globals.currentStreamId = launch.channel.streamId;
    globals.lastListType = ListType::Tv;
    rememberCategory(globals, launch.providerName, launch.categoryId);
    PlaybackState& record = globals.playbackState;
    record.providerName = launch.providerName;
    record.categoryIndex = launch.categoryId;
    record.streamId = launch.channel.streamId;
    record.channelListIndex = channelRow;
    record.isLiveStream = true;
    record.saveToPrefs(globals);
    co_return true;
}

void nameStreamNowPlaying(PlaybackServices& window, const StreamLaunch& launch, const QString& address)
{
    Globals& globals = window.globals;
    PlayerGlobals& player = window.player;
    const XStream& stream = launch.stream;
    const bool episode = stream.streamType == u"series";
    globals.currentUrl = address;
    globals.currentProviderName = launch.providerName;
    globals.currentCategoryIndex = launch.categoryId;
    globals.currentCategoryName = streamCategoryName(globals, launch.providerName, launch.categoryId, episode);
    globals.currentStream = stream;
    // The end of the media acts on this id (progress, next episode); a channel played before must not stay in it.
    globals.currentStreamId = parseNumber(stream.streamId).value_or(0);
    globals.currentLiveStream = false;
    globals.initialSeekPositionMs = std::max<qint64>(launch.progressMs, 0);
    globals.lastListType = episode ? ListType::Series : ListType::Movies;
    player.isSeriesPlayback = episode;
    player.isMoviePlayback = !episode;
    clearSeriesContext(globals, player);
    globals.currentSeriesId.reset();
    globals.currentSeasonNum.reset();
    globals.currentEpisodeNum.reset();

    PlaybackState& record = globals.playbackState;
    if (episode) {
        nameSeriesNowPlaying(window, seriesOfEpisode(launch));
    } else {
        // The movie grid opens on the movie played last.
        globals.lastVodStreamId = stream.streamId;
        globals.lastWatchedVodName = stream.name;
        record.seriesYear.clear();
    }

    record.url = address;
    record.isPlex = false;
    record.isLiveStream = false;
    record.listType = globals.lastListType;
    record.providerName = launch.providerName;
    record.categoryIndex = launch.categoryId;
    record.categoryName = globals.currentCategoryName.value_or(QString());
    record.streamId = parseNumber(stream.streamId).value_or(-1);
    record.streamName = stream.name;
    record.streamIcon = stream.streamIcon;
    record.positionMs = globals.initialSeekPositionMs;
    record.vodStreamId = stream.streamId;
    record.upstreamUrl = address;
    record.requireLocalProxy = false;
    record.requireAuthHeaders = globals.currentRequireAuthHeaders;
    record.playbackHeaderOverrides = globals.currentPlaybackHeaderOverrides;
    record.saveToPrefs(globals);
    if (episode)
        series_helper::persistCurrentlyPlayingSeries(window);
    else
        globals.prefs().remove(kCurrentlyPlayingSeriesKey);
}

void nameSeriesNowPlaying(PlaybackServices& window, const EpisodeOfSeries& series)
{
    Globals& globals = window.globals;
    const auto known = [](qint64 number) {
        return number >= 0 ? std::optional(number) : std::nullopt;
    };
    globals.lastSeriesId = series.seriesId;
    globals.currentSeriesId = series.seriesId;
    globals.lastSeriesSeasonNum = globals.currentSeasonNum = known(series.season);
    globals.lastSeriesEpisodeNum = globals.currentEpisodeNum = known(series.episode);
    window.player.currentSeriesName = series.seriesName;
    // The last series stays named until another episode names one; the series grid's choice
    // (lastWatchedSeriesName) is the grid's own.
    if (!series.seriesName.isEmpty())
        globals.lastSeriesName = series.seriesName;
    if (!series.seriesYear.isEmpty())
        globals.lastSeriesYear = series.seriesYear;

    PlaybackState& record = globals.playbackState;
    record.seriesId = series.seriesId;
    record.seriesName = series.seriesName;
    record.seriesYear = series.seriesYear;
    record.seriesSeasonNum = std::max<qint64>(series.season, 0);
    record.seriesEpisodeNum = std::max<qint64>(series.episode, 0);
}

QCoro::Task<> launchVideoStream(PlaybackServices& window, StreamLaunch launch)
{
    Globals& globals = window.globals;
    closeSheetAndDrawers(window);
    const Provider* provider = globals.pds.find(launch.providerName);
    if (!provider)
        throw std::runtime_error("launchVideoStream: the source is not registered");
    const ProviderDetails source = provider->details;
    globals.currentProviderDetails = source;
    const XStream& stream = launch.stream;
    window.logger.logI(QStringLiteral("launchVideoStream: ") + stream.name);
    if (NativeAppCommunication* comm = channelOf(window))
        comm->setMediaTitle(stream.name);
    globals.resetPlaybackRequirements();

    const StreamUrl built = XStreamUtils::buildStreamUrl(source, stream);
    if (stream.streamType == u"movie") {
        WatchHistoryManager& watch = globals.watchHistory();
        const auto existing = watch.getMovieHistory(launch.providerName, stream.name);
        if (!existing || !existing->year) {
            if (const auto year = extractYearFromTitle(stream.name, window.clock.now().date().year()))
                watch.updateMovieHistory(launch.providerName, stream.name, *year,
                                         MovieHistoryUpdate{.movieId = parseNumber(stream.streamId)});
        }
    }

    // A stream played again moves to the end rather than appearing twice, as the channel history does.
    recordStreamPlay(globals,
                     XStreamHistory{launch.providerName, QString(), window.clock.nowMs(), stream, launch.progressMs},
                     kStreamHistoryLimit);
    nameStreamNowPlaying(window, launch, built.url);

    if (built.url.isEmpty()) {
        util::showToastLong(window.logger,
                            built.ok() ? stream.name + QStringLiteral(" has no URL associated with it!") : built.error);
        co_return;
    }
    co_await launchVideoURLAndPopContext(window, built.url, false, source);
}

QCoro::Task<> launchExternalVlc(PlaybackServices& window, std::optional<StreamLaunch> item)
{
    // No outside player here: another program's command line would show the address's credentials to every local
    // user. The detail screens' button plays the item it was pressed for in this window instead.
    if (!item) {
        util::showToastShort(window.logger, QStringLiteral("Cannot launch externally: no active stream context."));
        co_return;
    }
    co_await launchVideoStream(window, std::move(*item));
}

bool isCurrentPlexPlayback(const PlaybackServices& window)
{
    const Globals& globals = window.globals;
    return (globals.currentStream && globals.currentStream->streamType.startsWith(u"plex_")) ||
           globals.playbackState.isPlex;
}

QCoro::Task<> ensurePlexTrackerForResume(PlaybackServices& window, QString ratingKey)
{
    PlayerGlobals& player = window.player;
    const PlexHooks& plex = player.plex;
    if (!plex.resumeTracker || player.plexPlaybackActive || player.plexTrackerResumeInProgress)
        co_return;
    player.plexTrackerResumeInProgress = true;
    try {
        auto resuming = glaze::withinScope(window.scope, plex.resumeTracker(std::move(ratingKey)));
        co_await std::move(resuming);
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString failure = glaze::describeException(std::current_exception());
        window.logger.logW(QStringLiteral("Failed to resume Plex playback tracker: ") + failure);
    }
    player.plexTrackerResumeInProgress = false;
}

QCoro::Task<> relaunchLastVideoURL(PlaybackServices& window, int retryNumber)
{
    Globals& globals = window.globals;
    const Logger& log = window.logger;
    if (globals.currentUrl.isEmpty()) {
        log.logI(QStringLiteral("relaunchLastVideoURL: Cannot relaunch, globals.currentUrl is empty."));
        co_return;
    }
    log.logI(QStringLiteral("relaunchLastVideoURL: try %1").arg(retryNumber));
    PlaybackState& record = globals.playbackState;
    if (!globals.currentLiveStream && record.isLiveStream) {
        record.isLiveStream = false;
        record.saveToPrefs(globals);
    }
    if (!globals.currentLiveStream && !record.vodStreamId.isEmpty() && isCurrentPlexPlayback(window))
        window.start(ensurePlexTrackerForResume(window, record.vodStreamId));
    PlayerGlobals& player = window.player;
    QString url = globals.currentUrl;
    const bool plexLive = globals.currentLiveStream && isCurrentPlexPlayback(window);
    // A Plex live stream that keeps failing is tried once through the server's HLS transcode instead.
    if (plexLive && retryNumber > 0 && !player.plexLiveHlsFallbackActive && !player.plexLiveHlsFallbackUrl.isEmpty()) {
        log.logI(QStringLiteral("relaunchLastVideoURL: switching the Plex live stream to its HLS fallback"));
        player.plexLiveHlsFallbackActive = true;
        url = player.plexLiveHlsFallbackUrl;
        globals.currentUrl = url;
    }
    player.currentOriginalUrl = url;
    // Armed before the switch, so that the host performs the resume position with the media (one seek per start).
    globals.initialSeekPositionMs =
        !globals.currentLiveStream && record.isVod() && record.positionMs > 0 ? record.positionMs : 0;
    // The player cannot open a tuner channel's own address: a failed tuner stream is tuned again, on a fresh tuner
    // lock and listen port, and the new stream is played.
    if (url.startsWith(u"hdhomerun:")) {
        if (player.tuners)
            player.tuners->releaseStreams();
        auto tuning = glaze::withinScope(window.scope, tuneLegacyHomerun(window, url));
        url = co_await std::move(tuning);
        if (url.isEmpty())
            co_return;
        player.lastLaunchedUrl = url;
    }
    if (NativeAppCommunication* comm = channelOf(window)) {
        auto switching = glaze::withinScope(window.scope, comm->setMedia(url));
        co_await std::move(switching);
    }
    if (plexLive && player.plex.refreshLiveKeepAlive)
        player.plex.refreshLiveKeepAlive(url);
    if (const std::optional<MainScreenCalls> screen = window.mainScreen())
        screen->reopenSheet(globals.currentLiveStream);
}

QCoro::Task<std::optional<bool>> togglePlayPause(PlaybackServices& window)
{
    NativeAppCommunication* comm = window.channelClient();
    if (!comm)
        co_return std::nullopt;
    auto asking = glaze::withinScope(window.scope, comm->queryIsPlaying());
    const bool wasPlaying = co_await std::move(asking);
    comm->invoke(QStringLiteral("playPause"));
    co_return wasPlaying;
}

}  // namespace korvid::playback
