/*
 * Brings a tuned live channel on screen, either handed in by a caller or found again from a
 * history entry. Both ways pack a Tuned and end in playTuned, which fills the window's shared
 * playback state, launches the stream, sets up the tracker and then starts the keep-alive. The
 * state has to be complete before the launch. The address is carried in two forms: the full one
 * for the player and the pings, and one without the token for whatever is stored.
 */
#include "app/plex_playback/plex_live_controller.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/plex_live_entry.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_client/plex_playback_tracker.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_playback/plex_live_address.h"
#include "app/plex_client/plex_live_history_entry.h"
#include "app/plex_playback/plex_live_history.h"
#include "app/plex_playback/plex_vod_controller.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace korvid::plex {

namespace {

// The threshold is info, so the debug lines written to this category are dropped unless the
// logging rules enable them.
Q_LOGGING_CATEGORY(plexLiveLog, "plex.live_tv", QtInfoMsg)

const QString kLiveCategoryName = QStringLiteral("Live TV");
const QString kDefaultProviderName = QStringLiteral("Plex Live TV");

// The programme on air at `now`, if the guide has one.
std::optional<PlexProgram> onAir(const std::vector<PlexProgram>& programs, const QDateTime& now)
{
    // The end is exclusive: at 20:30 a programme from 20:00 to 20:30 no longer matches and the one
    // beginning at 20:30 does. Should guide entries overlap, the first in the list wins.
    for (const PlexProgram& program : programs) {
        if (program.beginsAt <= now && program.endsAt > now)
            return program;
    }
    return std::nullopt;
}

XStream liveStreamOf(const PlexChannel& channel, const QString& idText, const QString& storedAddress, qint64 nowMs)
{
    // Both address fields take the form without the token; the player gets the full address
    // separately.
    XStream stream;
    stream.name = channel.title;
    stream.streamId = idText;
    stream.streamIcon = channel.thumb.value_or(QString());
    stream.epgChannelId = channel.channelIdentifier;
    stream.categoryId = kPlexLiveCategory;
    stream.streamType = QStringLiteral("live");
    stream.added = nowMs;
    stream.link = storedAddress;
    stream.directSource = storedAddress;
    return stream;
}

void fillLiveRecord(PlaybackState& record, const PlexChannel& channel, const QString& providerName, qint64 streamId,
                    const QString& idText, const QString& storedAddress, const OrderedMap<QString, QString>& headers)
{
    // The record is the window's own and is changed in place: a field not assigned here keeps the
    // value it had before this channel.
    record.url = storedAddress;
    record.upstreamUrl = storedAddress;
    record.isLiveStream = true;
    record.isPlex = true;
    record.providerName = providerName;
    record.categoryIndex = kPlexLiveCategory;
    record.categoryName = kLiveCategoryName;
    record.streamId = streamId;
    record.vodStreamId = idText;
    // A live channel has no position to resume from, so one left by an earlier video is cleared.
    record.positionMs = 0;
    record.streamName = channel.title;
    record.streamIcon = channel.thumb.value_or(QString());
    record.listType = ListType::Tv;
    record.requireLocalProxy = false;
    record.requireAuthHeaders = true;
    record.playbackHeaderOverrides = headers;
}

}  // namespace

// The window and the tracker are held by reference and must outlive the controller. The keep-alive
// runs on the window's clock, as the guide lookup does.
PlexLiveTvPlaybackController::PlexLiveTvPlaybackController(playback::PlaybackServices& window,
                                                           PlexPlaybackTracker& tracker, PlexContext context)
    : _window(window), _tracker(tracker), _context(std::move(context)), _keepAlive(window.clock, window.logger)
{
}

const ProviderDetails& PlexLiveTvPlaybackController::providerDetails()
{
    // The library's source record under the live name.
    static const ProviderDetails details = [] {
        // Built once, on the first call, and shared by all controllers afterwards. It is a copy,
        // so renaming it leaves the VOD record as it is.
        ProviderDetails made = PlexVodController::providerDetails();
        made.name = kDefaultProviderName;
        return made;
    }();
    return details;
}

void PlexLiveTvPlaybackController::log(const QString& text) const
{
    // Masked once, before either output, so both get the same text without credentials.
    const QString masked = _window.logger.mask(text);
    _window.logger.logI(masked);
    qCDebug(plexLiveLog).noquote() << masked;
}

QCoro::Task<> PlexLiveTvPlaybackController::play(PlexChannel channel, std::optional<QString> dvrId,
                                                 QString providerName, PlexServer server,
                                                 std::shared_ptr<PlexService> service, PlexStream stream)
{
    // Named first: GCC 12 destroys a temporary argument of a coroutine twice when it is made inside co_await.
    Tuned tuned{std::move(channel),
                std::move(dvrId),
                std::move(providerName),
                std::move(server),
                std::move(service),
                std::move(stream),
                false};
    // The false in the Tuned says that the service belongs to the caller, which the tracker is
    // told later on.
    auto playing = playTuned(std::move(tuned));
    co_await std::move(playing);
}

// Takes the Tuned by value, so it lives in this coroutine's frame across the waits; the channel
// reference below and the one given to followProgramme depend on that.
QCoro::Task<> PlexLiveTvPlaybackController::playTuned(Tuned tuned)
{
    Globals& globals = _window.globals;
    playback::PlayerGlobals& player = _window.player;
    // Done up front because followProgramme may return without giving the tracker a new item; the
    // previous one would then go on being tracked while this channel plays.
    if (_tracker.isActive()) {
        log(QStringLiteral("[plex_playback] Stopping previous Plex tracker before starting new channel"));
        _tracker.stop();
    }

    // The stream's headers carry the token only where its connection may; they go into this playback's
    // overrides, never into the window's default headers.
    OrderedMap<QString, QString> headers = globals.defaultHeaders;
    // On a name that both have, the stream's header replaces the default one. This works on a
    // copy, so the window's defaults stay unchanged.
    for (const auto& [name, value] : tuned.stream.headers)
        headers.insertOrAssign(name, value);
    // From here on, the full address goes to the player fields and the launch, the stored one to
    // the current stream and the resume record.
    const QString address = tuned.stream.uri.toString(QUrl::FullyEncoded);
    const QString storedAddress = withoutPlexToken(address);
    globals.currentPlaybackHeaderOverrides = headers;
    globals.currentRequireLocalProxy = false;
    globals.currentRequireAuthHeaders = true;

    const PlexChannel& channel = tuned.channel;
    // The text and the number both identify this channel; the current stream keeps the text, the
    // globals the number, and the resume record both.
    const QString idText = plexLiveIdText(channel);
    const qint64 streamId = plexLiveStreamId(channel);
    globals.currentProviderName = tuned.providerName;
    globals.currentCategoryName = kLiveCategoryName;
    globals.currentCategoryIndex = kPlexLiveCategory;
    globals.currentLiveStream = true;
    globals.currentStreamId = streamId;
    globals.lastListType = ListType::Tv;
    player.currentChannelName = channel.title;
    player.isMoviePlayback = false;
    player.isSeriesPlayback = false;

    player.currentPlexStreamUrl = address;
    // Derived from the full address, token included, since the server has to accept it when
    // playback switches over. The flag below is reset so that a switch made on the previous
    // channel does not count for this one.
    player.plexLiveHlsFallbackUrl = hlsFallbackAddress(tuned.stream.uri).toString(QUrl::FullyEncoded);
    player.plexLiveHlsFallbackActive = false;

    globals.currentStream = liveStreamOf(channel, idText, storedAddress, _window.clock.nowMs());
    fillLiveRecord(globals.playbackState, channel, tuned.providerName, streamId, idText, storedAddress, headers);
    // Losing the resume record is no reason to refuse playback, so a failed save is only logged.
    try {
        globals.playbackState.saveToPrefs(globals);
    } catch (const std::exception& error) {
        log(QStringLiteral("[plex_playback] Saving the resume record failed: ") + QString::fromUtf8(error.what()));
    }
    // Drops a seek requested for an earlier playback, which would make no sense in a live stream.
    globals.initialSeekPositionMs = 0;

    // An exception here leaves the coroutine before the tracker and the keep-alive are touched, so
    // neither runs for a stream that was not launched.
    co_await playback::launchVideoURLAndPopContext(_window, address, true, providerDetails());
    auto following = glaze::withinScope(_window.scope, followProgramme(tuned, address));
    co_await std::move(following);
    // Comes after the guide lookup, so the first ping is counted from the end of that wait. An
    // ordinary lookup error is caught in followProgramme and does not keep the pings from
    // starting.
    _keepAlive.start(tuned.stream.uri);
}

// Asks the guide what is on air and hands that programme to the tracker as if it were being
// resumed part way through. Without a programme or a usable key it returns quietly, and the
// channel plays untracked.
QCoro::Task<> PlexLiveTvPlaybackController::followProgramme(const Tuned& tuned, QString address)
{
    const std::shared_ptr<PlexService> service = tuned.service;
    try {
        // One instant serves the guide request, the choice of programme and the position below, so
        // they cannot disagree when the request takes long.
        const QDateTime now = _window.clock.now().toUTC();
        auto loading = glaze::withinScope(_window.scope, service->repository().liveTv().getChannelGuide(
                                                             tuned.server, tuned.channel, now, tuned.dvrId));
        const std::vector<PlexProgram> programs = co_await std::move(loading);
        const std::optional<PlexProgram> program = onAir(programs, now);
        if (!program)
            co_return;
        // The id stands in only for an absent rating key. A key that is present but empty is not
        // replaced, and ends the setup at the next check.
        const QString ratingKey = program->ratingKey.value_or(program->id);
        if (ratingKey.isEmpty())
            co_return;
        std::optional<QString> keyPath;
        // Decoded, because the tracker is given a plain path: "path=%2Flive%2F7" becomes
        // "/live/7". An address without this pair leaves the key path absent.
        if (const QUrlQuery query{QUrl(address)}; query.hasQueryItem(QStringLiteral("path")))
            keyPath = query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        // The position is the time since the programme began, not since the user tuned in: begun
        // at 20:00 and tuned at 20:12, it is 720000 ms.
        _tracker.resumeFromContext(PlexPlaybackTracker::Resume{.durationMs = program->durationMs(),
                                                               .keyPath = std::move(keyPath),
                                                               .ownsService = tuned.ownsService,
                                                               .positionMs = program->beginsAt.msecsTo(now),
                                                               .ratingKey = ratingKey,
                                                               .server = tuned.server,
                                                               .service = service});
    } catch (const std::exception& error) {
        log(QStringLiteral("[plex_playback] Live TV tracker setup skipped: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<bool> PlexLiveTvPlaybackController::resumeFromHistoryChannel(XChannel channel,
                                                                         std::optional<QString> providerName)
{
    // Checked before a service is made, so a foreign entry costs no requests.
    if (!isPlexLiveEntry(channel)) {
        log(QStringLiteral("[plex_history] Channel %1 is not a Plex Live TV entry").arg(channel.name));
        co_return false;
    }
    try {
        // Made for this resume alone, hence the true at the end of the Tuned below, which lets the
        // tracker hold it for the length of the playback.
        std::shared_ptr<PlexService> service = PlexService::bootstrap(_context);
        const PlexHistoryMetadata metadata = historyMetadata(channel);
        auto listing = glaze::withinScope(_window.scope, service->repository().directory().listResources());
        const std::vector<PlexServer> servers = co_await std::move(listing);
        // The last server id is read here, before the next line overwrites it. It is saved before
        // the tuning, so it stays changed even if a later step fails.
        PlexServer server = serverForHistory(servers, metadata.serverId, service->getLastServerId());
        service->saveLastServerId(server.clientIdentifier);
        // When no connection is picked, the server is used as it was listed. This has to precede
        // the channel listing and the tuning, which both go to this server value.
        if (const std::optional<PlexConnection> connection = pickPlexConnection(*service, server))
            server = server.copyWith({*connection});

        // This client is reached through the service, so it is used only before the service is
        // moved into the Tuned.
        PlexLiveTvClient& live = service->repository().liveTv();
        auto channelsLoading = glaze::withinScope(_window.scope, live.listChannels(server, metadata.dvrId, true));
        const std::vector<PlexChannel> channels = co_await std::move(channelsLoading);
        // A channel missing from the listing does not end the resume: the match then makes one
        // from the entry, and the server decides when it is tuned.
        PlexChannel matched =
            matchHistoryChannel(metadata.channelIdentifier, metadata.channelKey, channels, channel.name);
        auto tuning = glaze::withinScope(_window.scope, live.playChannel(server, matched, metadata.dvrId));
        PlexStream stream = co_await std::move(tuning);
        QString name = providerName.value_or(QString());
        if (name.isEmpty())
            name = kDefaultProviderName;
        Tuned tuned{std::move(matched),
                    metadata.dvrId,
                    std::move(name),
                    std::move(server),
                    std::move(service),
                    std::move(stream),
                    true};
        auto playing = playTuned(std::move(tuned));
        co_await std::move(playing);
        // Says that the launch went through; a tracker setup that was skipped or failed still
        // counts as success.
        co_return true;
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString failure = glaze::describeException(std::current_exception());
        log(QStringLiteral("[plex_history] Failed to resume Plex Live TV channel: ") + failure);
    }
    co_return false;
}

void PlexLiveTvPlaybackController::stopKeepAlive()
{
    _keepAlive.stop();
}

void PlexLiveTvPlaybackController::refreshKeepAliveForUri(const QString& uri)
{
    // Begins a keep-alive even if none was running. When one was, the ping period starts over and
    // another early ping is scheduled.
    _keepAlive.start(QUrl(uri));
}

}  // namespace korvid::plex
