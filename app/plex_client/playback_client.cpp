/*
 * Builds the address and headers for playing one library item, either straight from its primary
 * part or through the server's transcoder. planPlayback resolves the part's address and turns to
 * startUniversalTranscode when there is none to use. On each path the token grant is applied to
 * the headers before the address is finished, because the token in the address is taken from those
 * headers. withToken repeats the direct path's last steps for a stored address.
 */
#include "app/plex_client/playback_client.h"

#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/server_uri.h"

#include <QUrlQuery>

namespace korvid::plex {

namespace {

// Keeps an address together with the grant worked out for it, so that a token is not applied to
// some other address.
struct PartAddress {
    QUrl uri;
    TokenGrant token;
};

// The part's address; an absolute one may carry a token only when it is on one of the server's connections.
std::optional<PartAddress> resolvePartUri(const PlexItem& item, const PlexServer& server)
{
    // Dereferences the primary part without a check, so callers must make sure there is one. An
    // absent key and an empty one both mean no address.
    const QString key = item.primaryPart()->key.value_or(QString());
    if (key.isEmpty())
        return std::nullopt;
    // Without a scheme the key is a path on the server: "/library/parts/7/file.mkv" gets its host
    // and token from serverTarget.
    if (!key.startsWith(u"http://") && !key.startsWith(u"https://")) {
        PlexTarget target = serverTarget(server, key);
        return PartAddress{std::move(target.uri), std::move(target.token)};
    }
    // Strict parsing rejects a malformed address instead of repairing it, and the item then goes
    // to the transcoder.
    const QUrl absolute(key, QUrl::StrictMode);
    if (!absolute.isValid() || absolute.host().isEmpty())
        return std::nullopt;
    return PartAddress{absolute, tokenGrant(server, absolute)};
}

std::optional<QString> tokenIn(const PlexHeaders& headers)
{
    const QString* token = headers.find(kTokenHeader);
    return token ? std::optional<QString>(*token) : std::nullopt;
}

// The reference points at the item's server, so it must not be used after the item is gone.
const PlexServer& serverOf(const PlexItem& item)
{
    if (!item.server)
        throw PlexMissingConnectionException(QStringLiteral("No connection available for ") + item.title);
    return *item.server;
}

}  // namespace

PlexPlaybackClient::PlexPlaybackClient(const PlexHttpClient& http, SessionIds newSession)
    : _http(http), _newSession(std::move(newSession))
{
}

PlexPlayPlan PlexPlaybackClient::planPlayback(const PlexItem& item) const
{
    // Has to precede resolvePartUri, which relies on the part being there.
    if (!item.primaryPart())
        throw PlexMissingItemException(QStringLiteral("Item has no playable media parts"));
    const PlexServer& server = serverOf(item);
    const std::optional<PartAddress> part = resolvePartUri(item, server);
    if (!part) {
        PlexStream stream = startUniversalTranscode(item);
        // The plan has no field for the session id, so it is dropped here; callers that need it
        // use startUniversalTranscode directly.
        return PlexPlayPlan{std::move(stream.uri), std::move(stream.headers)};
    }
    PlexHeaders headers = _http.buildHeaders();
    part->token.applyTo(headers);
    // The token is read before the headers are moved away: braces evaluate their items from left
    // to right, which a call with parentheses would not promise.
    return PlexPlayPlan{withTokenQuery(part->uri, tokenIn(headers)), std::move(headers)};
}

QUrl PlexPlaybackClient::withToken(const QUrl& address, const PlexServer& server) const
{
    PlexHeaders headers = _http.buildHeaders();
    tokenGrant(server, address).applyTo(headers);
    return withTokenQuery(address, tokenIn(headers));
}

PlexStream PlexPlaybackClient::startUniversalTranscode(const PlexItem& item) const
{
    if (!item.primaryPart())
        throw PlexMissingItemException(QStringLiteral("Item has no media parts for transcode"));
    const PlexServer& server = serverOf(item);
    // The same id goes into the query and into the returned stream, so the caller can refer to the
    // session the server was given.
    const QString session = _newSession();
    PlexHeaders headers = _http.buildHeaders(plexNativeClientOverrides());
    // Only the grant of this root target is used; the stream's real address is built below.
    serverTarget(server, QStringLiteral("/")).token.applyTo(headers);
    // The path parameter is the item's key, not the part's, and the two index parameters select
    // the first media and its first part.
    QueryPairs query{{QStringLiteral("path"), item.key},
                     {QStringLiteral("session"), session},
                     {QStringLiteral("protocol"), QStringLiteral("dash")},
                     {QStringLiteral("offset"), QStringLiteral("0")},
                     {QStringLiteral("mediaIndex"), QStringLiteral("0")},
                     {QStringLiteral("partIndex"), QStringLiteral("0")},
                     {QStringLiteral("copyts"), QStringLiteral("1")},
                     {QStringLiteral("keepOriginalAudio"), QStringLiteral("false")},
                     {QStringLiteral("directPlay"), QStringLiteral("1")},
                     {QStringLiteral("directStream"), QStringLiteral("1")}};
    // Repeats the X-Plex- headers as query parameters. It runs after the token is applied, so a
    // token header with that prefix reaches the address as well.
    for (const auto& [name, value] : headers) {
        if (name.startsWith(u"X-Plex-"))
            query.emplace_back(name, value);
    }
    const QUrl uri = buildServerUri(server, QStringLiteral("/video/:/transcode/universal/start.mpd"), query);
    return PlexStream{session, uri, std::move(headers)};
}

}  // namespace korvid::plex
