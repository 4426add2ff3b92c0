/*
 * Turns the path of a tune's live session into a playable HLS stream. buildStream assembles the
 * transcoder query and passes it to preflightDecision, which puts it to the server and may swap
 * its "location" between "lan" and "wan". The query that comes back, not the one sent in, forms
 * the address of the playlist. A refusal by the decision endpoint is traced but does not stop the
 * stream from being built.
 */
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/live_tv_location.h"
#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"

#include <QUuid>

namespace korvid::plex {

namespace {

const QString kLocation = QStringLiteral("location");
constexpr int kErrorBodyShown = 1200;

// The transcoder's HLS query of a live session, in the order the server expects.
QueryPairs hlsPairs(const QString& path, const QString& location, const QString& transcodeSession, const TuneIds& ids)
{
    // The same session id goes out under two names, while "session" carries the transcoder's own
    // identifier. Of these pairs only the location may change later, in preflightDecision.
    return {{QStringLiteral("hasMDE"), QStringLiteral("1")},
            {QStringLiteral("path"), path},
            {QStringLiteral("mediaIndex"), QStringLiteral("0")},
            {QStringLiteral("partIndex"), QStringLiteral("0")},
            {QStringLiteral("protocol"), QStringLiteral("hls")},
            {QStringLiteral("fastSeek"), QStringLiteral("1")},
            {QStringLiteral("directPlay"), QStringLiteral("0")},
            {QStringLiteral("directStream"), QStringLiteral("0")},
            {QStringLiteral("subtitleSize"), QStringLiteral("100")},
            {QStringLiteral("audioBoost"), QStringLiteral("100")},
            {kLocation, location},
            {QStringLiteral("addDebugOverlay"), QStringLiteral("0")},
            {QStringLiteral("autoAdjustQuality"), QStringLiteral("1")},
            {QStringLiteral("directStreamAudio"), QStringLiteral("0")},
            {QStringLiteral("autoAdjustSubtitle"), QStringLiteral("1")},
            {QStringLiteral("mediaBufferSize"), QStringLiteral("102400")},
            {QStringLiteral("session"), transcodeSession},
            {QStringLiteral("X-Plex-Session-Identifier"), ids.sessionId},
            {QStringLiteral("X-Plex-Session-Id"), ids.sessionId},
            {QStringLiteral("X-Plex-Playback-Session-Id"), ids.playbackSessionId},
            {QStringLiteral("X-Plex-Incomplete-Segments"), QStringLiteral("1")},
            {QStringLiteral("subtitles"), QStringLiteral("none")},
            {QStringLiteral("copyts"), QStringLiteral("0")},
            {QStringLiteral("Accept-Language"), QStringLiteral("en")},
            {QStringLiteral("X-Plex-Client-Profile-Extra"),
             QStringLiteral("add-limitation(scope=videoCodec&scopeName=*&type=upperBound&name=video.frameRate&value=60&"
                            "replace=true)+append-transcode-target-codec(type=videoProfile&context=streaming&"
                            "videoCodec=h264,hevc&audioCodec=aac&protocol=dash)")}};
}

// Returns a pointer into the caller's query, so that the value can be changed in place; it holds
// only while the query is alive and no pairs are added or removed. Null when there is no such
// pair.
QString* locationIn(QueryPairs& query)
{
    for (auto& [name, value] : query) {
        if (name == kLocation)
            return &value;
    }
    return nullptr;
}

PlexHeaders acceptAnything()
{
    PlexHeaders headers;
    headers.insertOrAssign(QStringLiteral("Accept"), QStringLiteral("*/*"));
    return headers;
}

}  // namespace

// Takes the query by value and returns it, so the caller learns of a changed location through the
// result. Only PlexApiException is absorbed; another kind of exception passes on to the caller.
QCoro::Task<QueryPairs> PlexLiveTvClient::preflightDecision(PlexServer server, QueryPairs query, Deadline deadline)
{
    const QString decisionPath = QStringLiteral("/video/:/transcode/universal/decision");
    const PlexTarget first = serverTarget(server, decisionPath, query);
    trace(QStringLiteral("Preflight decision: ") + first.uri.toString());
    int failedStatus = 0;
    try {
        // The limit is worked out anew for each request, so the retry gets only what the first
        // attempt left of the deadline.
        const PlexHttpClient bounded = _http.withTimeout(remainingMs(deadline, PlexHttpClient::kTimeoutMs));
        auto deciding = bounded.get(first, acceptAnything());
        const PlexReply reply = co_await std::move(deciding);
        trace(QStringLiteral("Decision status: %1").arg(reply.status));
        // An accepted query is returned as it was sent.
        co_return query;
    } catch (const PlexApiException& error) {
        trace(
            QStringLiteral("Decision failed status=%1. Trying location fallback if applicable.").arg(error.statusCode));
        if (!error.body.isEmpty())
            trace(QStringLiteral("Decision error body (first %1 chars): %2")
                      .arg(std::min<qsizetype>(error.body.size(), kErrorBodyShown))
                      .arg(error.body.left(kErrorBodyShown)));
        // The retry needs a co_await, which a catch handler may not contain, so the status is
        // carried out of it.
        failedStatus = error.statusCode;
    }
    QString* location = locationIn(query);
    // Only a client error makes another location worth trying: after a 400 "lan" becomes "wan" and
    // any other value becomes "lan", while after a 500 the query goes back unchanged.
    if (!location || failedStatus < 400 || failedStatus > 499)
        co_return query;
    *location = *location == u"lan" ? QStringLiteral("wan") : QStringLiteral("lan");
    // The target must be built again, because the first one was made from the query with the old
    // location.
    const PlexTarget retry = serverTarget(server, decisionPath, query);
    trace(QStringLiteral("Preflight retry with location=%1: %2").arg(*location, retry.uri.toString()));
    try {
        const PlexHttpClient bounded = _http.withTimeout(remainingMs(deadline, PlexHttpClient::kTimeoutMs));
        auto deciding = bounded.get(retry, acceptAnything());
        const PlexReply reply = co_await std::move(deciding);
        trace(QStringLiteral("Decision retry status: %1").arg(reply.status));
    } catch (const PlexApiException& error) {
        // A second refusal is not an error either. The query keeps the swapped location and the
        // stream is built with it.
        trace(QStringLiteral("Decision still failing: status=%1. Continuing.").arg(error.statusCode));
        if (!error.body.isEmpty())
            trace(QStringLiteral("Decision retry error body (first %1 chars): %2")
                      .arg(std::min<qsizetype>(error.body.size(), kErrorBodyShown))
                      .arg(error.body.left(kErrorBodyShown)));
    }
    co_return query;
}

QCoro::Task<PlexStream> PlexLiveTvClient::buildStream(PlexServer server, TuneIds ids, QString path, Deadline deadline)
{
    // A new identifier for each stream, separate from the session ids the tune has already sent.
    const QString transcodeSession = _newUuid();
    const QueryPairs pairs = hlsPairs(path, computeLocation(server, _config.relaySuffix), transcodeSession, ids);
    // The client's X-Plex- headers travel in the query here, ahead of the HLS pairs, so the
    // decision and the playlist address both carry them.
    auto deciding = preflightDecision(server, buildEpgQuery(server, pairs, plexLiveTvClientOverrides()), deadline);
    const QueryPairs query = co_await std::move(deciding);
    // Uses the same pairs the decision was last asked about, so the playlist request matches it in
    // location and session.
    const PlexTarget stream = serverTarget(server, QStringLiteral("/video/:/transcode/universal/start.m3u8"), query);
    trace(QStringLiteral("Final stream URI (from tune): ") + stream.uri.toString());
    PlexHeaders headers = _http.buildHeaders(plexNativeClientOverrides());
    // Comes after buildHeaders, since the token is added to the finished set that the player
    // receives with the stream.
    stream.token.applyTo(headers);
    // The stream is identified by the playback session id, not by the transcoder's identifier made
    // above.
    co_return PlexStream{ids.playbackSessionId, stream.uri, std::move(headers)};
}

}  // namespace korvid::plex
