/*
 * Connects playback control to the Plex side of a window through a set of callbacks. Position,
 * pause and stop calls go straight to the tracker, next-episode calls to the video controller, and
 * keep-alive and channel resume calls to the live controller. Resuming the tracker and adding a
 * token work from the last stored playback context, through a service made for that call. The
 * callbacks hold references to the window, player, tracker and controllers, so those have to
 * outlive them, while the Plex context is copied.
 */
#include "app/plex_playback/plex_window_hooks.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_playback/plex_live_controller.h"
#include "app/plex_playback/plex_vod_controller.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"

#include <QUrlQuery>

namespace korvid::plex {

namespace {

// After a restart or a relaunch: the tracker follows the last Plex playback again, with a service of its own.
QCoro::Task<> resumeTracker(playback::PlaybackServices& window, PlexPlaybackTracker& tracker, PlexContext context,
                            QString ratingKey)
{
    const Logger& log = window.logger;
    std::shared_ptr<PlexService> service = PlexService::bootstrap(context);
    const std::optional<PlexPlaybackContext> last = service->loadLastPlaybackContext();
    if (!last) {
        log.logI(QStringLiteral("[plex_playback] No Plex playback context to resume the tracker with"));
        co_return;
    }
    // An empty key accepts whatever was played last. A given key must equal the stored one: asking
    // for 12 when the context holds 15 ends here, so that progress isn't reported for the wrong
    // item.
    if (!ratingKey.isEmpty() && ratingKey != last->ratingKey) {
        log.logI(QStringLiteral("[plex_playback] Tracker resume skipped: ratingKey=%1 is not the last Plex playback %2")
                     .arg(ratingKey, last->ratingKey));
        co_return;
    }
    // The record's address is searched for a "path" query value, decoded in full:
    // path=%2Flibrary%2Fmetadata%2F42 gives /library/metadata/42. Without such a value the key
    // path stays unset, which is different from an empty one.
    const PlaybackState& record = window.globals.playbackState;
    std::optional<QString> keyPath;
    if (const QUrlQuery query(QUrl(record.url)); query.hasQueryItem(QStringLiteral("path")))
        keyPath = query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    // The position saved in the resume record is preferred, and the stored context's position is
    // used when the record has 0 or less. The service was made just for this resume, so the
    // tracker is told that it owns it.
    tracker.resumeFromContext(
        PlexPlaybackTracker::Resume{.durationMs = last->durationMs,
                                    .keyPath = std::move(keyPath),
                                    .ownsService = true,
                                    .positionMs = record.positionMs > 0 ? record.positionMs : last->positionMs,
                                    .ratingKey = last->ratingKey,
                                    .server = last->server,
                                    .service = std::move(service)});
}

}  // namespace

PlexTrackerHost trackerHost(playback::PlayerGlobals& player)
{
    // Both callbacks hold the player by reference and read or write it at the moment of the call,
    // so the tracker sees an address that changed after it was set up.
    return PlexTrackerHost{.streamAddress =
                               [&player] {
                                   return player.currentPlexStreamUrl.isEmpty() ? player.lastLaunchedUrl
                                                                                : player.currentPlexStreamUrl;
                               },
                           .setPlexPlaybackActive =
                               [&player](bool active) {
                                   player.plexPlaybackActive = active;
                               }};
}

playback::PlexHooks plexHooks(playback::PlaybackServices& window, PlexPlaybackTracker& tracker, PlexVodController& vod,
                              PlexLiveTvPlaybackController& live, PlexContext context)
{
    playback::PlexHooks hooks;
    hooks.positionUpdate = [&tracker](qint64 positionMs, qint64 durationMs) {
        return tracker.handlePositionUpdate(positionMs, durationMs);
    };
    hooks.pause = [&tracker] {
        tracker.handlePause();
    };
    hooks.stopTracker = [&tracker] {
        tracker.stop();
    };
    // The context is copied into the callback and again into the coroutine, so the resume doesn't
    // depend on the arguments of plexHooks, which are gone by then.
    hooks.resumeTracker = [&window, &tracker, context](QString ratingKey) {
        return resumeTracker(window, tracker, context, std::move(ratingKey));
    };
    // This callback returns nothing to wait on, so the window takes the dialog's task and runs it.
    hooks.offerNextEpisode = [&window, &vod](bool automatic) {
        window.start(vod.showNextEpisodeDialog(automatic));
    };
    hooks.playNextEpisode = [&window, &vod] {
        window.start(vod.playNextEpisodeIfAvailable());
    };
    // The counterpart to storing addresses without their token: the token is put back for the
    // server of the last Plex playback. With no stored playback there is no server to choose, and
    // the address comes back unchanged.
    hooks.addToken = [context](const QString& address) {
        std::shared_ptr<PlexService> service = PlexService::bootstrap(context);
        const std::optional<PlexPlaybackContext> last = service->loadLastPlaybackContext();
        if (!last)
            return address;
        return service->repository().playback().withToken(QUrl(address), last->server).toString(QUrl::FullyEncoded);
    };
    hooks.stopLiveKeepAlive = [&live] {
        live.stopKeepAlive();
    };
    hooks.refreshLiveKeepAlive = [&live](const QString& address) {
        live.refreshKeepAliveForUri(address);
    };
    hooks.resumeLiveChannel = [&live](XChannel channel, std::optional<QString> providerName) {
        return live.resumeFromHistoryChannel(std::move(channel), std::move(providerName));
    };
    return hooks;
}

}  // namespace korvid::plex
