/*
 * Adapts a window's player to the callbacks of the VOD sheet. Calls ask the client function for
 * the current player first and fall back to a neutral answer when there is none, while track and
 * Plex values are read from the shared player globals at the time of the call. The globals are
 * held by reference and must outlive the result; the client function is copied into the lambdas.
 */
#include "app/shell/wiring/vod_player_wiring.h"

#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

// A whole-millisecond answer of the player: 0 without a client, none when the host refused the call.
QCoro::Task<std::optional<qint64>> askMs(NativeAppCommunication* naComm, QString method)
{
    // A missing client and a refused call stay apart for the sheet: the first gives 0, a known
    // position, the second gives no value at all.
    if (!naComm)
        co_return 0;
    const glaze::MethodReply reply = co_await naComm->call(method);
    if (!reply.isSuccess())
        co_return std::nullopt;
    co_return reply.result.toInt(0);
}

}  // namespace

overlays::VodPlayer vodPlayer(std::function<NativeAppCommunication*()> client, playback::PlayerGlobals& player,
                              std::function<void()> showSeriesPrompt)
{
    overlays::VodPlayer vod;
    vod.present = [client] {
        return client() != nullptr;
    };
    vod.positionMs = [client] {
        return askMs(client(), QStringLiteral("getPosition"));
    };
    vod.durationMs = [client] {
        return askMs(client(), QStringLiteral("getDuration"));
    };
    // The result is false both when there is no client and when the client turns the seek down.
    vod.seekTo = [client](qint64 positionMs) {
        NativeAppCommunication* naComm = client();
        return naComm && naComm->seekTo(positionMs);
    };
    vod.play = [client] {
        if (NativeAppCommunication* naComm = client())
            naComm->play();
    };
    vod.stop = [client] {
        if (NativeAppCommunication* naComm = client())
            naComm->stop();
    };
    vod.isStopped = [client] {
        NativeAppCommunication* naComm = client();
        return naComm && naComm->isStopped();
    };
    // Connects to the client that exists now. Called before the window has made one, it connects
    // nothing, and it has to be called again later to get any notice. The connections end when the
    // context or the client is destroyed.
    vod.watchState = [client](QObject* context, std::function<void()> changed) {
        NativeAppCommunication* naComm = client();
        if (!naComm)
            return;
        QObject::connect(naComm, &NativeAppCommunication::isPlayingChanged, context, [changed] { changed(); });
        QObject::connect(naComm, &NativeAppCommunication::isStoppedChanged, context, [changed] { changed(); });
        QObject::connect(naComm, &NativeAppCommunication::changed, context, changed);
    };
    // The lambda returns by value, so the sheet gets tracksInfo as it stood at the call and must
    // ask again after a change.
    vod.tracks = [&player] {
        return player.tracksInfo;
    };
    // A snapshot needs a client, a proxy behind it and a media id in the globals; if one of them
    // is lacking there is none to show.
    vod.cacheSnapshot = [client, &player]() -> std::optional<LocalProxyCacheSnapshot> {
        NativeAppCommunication* naComm = client();
        playback::LocalVodProxy* proxy = naComm ? naComm->localVodProxy() : nullptr;
        if (!proxy || player.currentProxyMediaId.isEmpty())
            return std::nullopt;
        return proxy->cacheSnapshotFor(player.currentProxyMediaId);
    };
    vod.showNextEpisodeDialogIfSeries = std::move(showSeriesPrompt);
    vod.isPlexItemPlaying = [&player] {
        return player.plexPlaybackActive;
    };
    // offerNextEpisode may be unset, and calling an empty std::function would throw, so the
    // request is then dropped.
    vod.showPlexNextEpisodeDialog = [&player](bool automatic) {
        if (player.plex.offerNextEpisode)
            player.plex.offerNextEpisode(automatic);
    };
    return vod;
}

}  // namespace korvid::shell
