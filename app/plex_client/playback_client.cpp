#include "app/plex_client/playback_client.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/server_uri.h"

#include <QUrlQuery>

namespace korvid::plex {

namespace {

struct PartAddress {
    QUrl uri;
    bool mayCarryToken = false;
};

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

// The part's address; an absolute one may carry the token only when it is one of the server's connections.
std::optional<PartAddress> resolvePartUri(const PlexItem& item, const PlexServer& server)
{
    const QString key = item.primaryPart()->key.value_or(QString());
    if (key.isEmpty())
        return std::nullopt;
    if (!key.startsWith(u"http://") && !key.startsWith(u"https://")) {
        const PlexTarget target = serverTarget(server, key);
        return PartAddress{target.uri, target.mayCarryToken};
    }
    const QUrl absolute(key, QUrl::StrictMode);
    if (!absolute.isValid() || absolute.host().isEmpty())
        return std::nullopt;
    for (const PlexConnection& connection : server.connections) {
        if (sameOrigin(connection.uri, absolute))
            return PartAddress{absolute, mayCarryToken(connection)};
    }
    return PartAddress{absolute, false};
}

// The server's own token, when the headers carry none.
void ensureTokenHeader(PlexHeaders& headers, const PlexServer& server)
{
    const QString* token = headers.find(kTokenHeader);
    if ((!token || token->isEmpty()) && server.accessToken && !server.accessToken->isEmpty())
        headers.insertOrAssign(kTokenHeader, *server.accessToken);
}

QUrl withTokenQuery(QUrl uri, const PlexHeaders& headers)
{
    const QString* token = headers.find(kTokenHeader);
    if (!token || token->isEmpty() || QUrlQuery(uri).hasQueryItem(kTokenHeader))
        return uri;
    QString query = uri.query(QUrl::FullyEncoded);
    query += (query.isEmpty() ? QString() : QStringLiteral("&")) + formEncode({{kTokenHeader, *token}});
    uri.setQuery(query, QUrl::StrictMode);
    return uri;
}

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
    if (!item.primaryPart())
        throw PlexMissingItemException(QStringLiteral("Item has no playable media parts"));
    const PlexServer& server = serverOf(item);
    const std::optional<PartAddress> part = resolvePartUri(item, server);
    if (!part) {
        PlexStream stream = startUniversalTranscode(item);
        return PlexPlayPlan{std::move(stream.uri), std::move(stream.headers)};
    }
    PlexHeaders headers = _http.buildHeaders();
    if (!part->mayCarryToken) {
        headers.remove(kTokenHeader);
        return PlexPlayPlan{part->uri, std::move(headers)};
    }
    ensureTokenHeader(headers, server);
    return PlexPlayPlan{withTokenQuery(part->uri, headers), std::move(headers)};
}

QUrl PlexPlaybackClient::withToken(const QUrl& address, const PlexServer& server) const
{
    for (const PlexConnection& connection : server.connections) {
        if (sameOrigin(connection.uri, address) && mayCarryToken(connection)) {
            PlexHeaders headers = _http.buildHeaders();
            ensureTokenHeader(headers, server);
            return withTokenQuery(address, headers);
        }
    }
    return address;
}

PlexStream PlexPlaybackClient::startUniversalTranscode(const PlexItem& item) const
{
    if (!item.primaryPart())
        throw PlexMissingItemException(QStringLiteral("Item has no media parts for transcode"));
    const PlexServer& server = serverOf(item);
    const QString session = _newSession();
    PlexHeaders headers = _http.buildHeaders(plexNativeClientOverrides());
    const bool mayCarry = serverTarget(server, QStringLiteral("/")).mayCarryToken;
    if (!mayCarry)
        headers.remove(kTokenHeader);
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
    for (const auto& [name, value] : headers) {
        if (name.startsWith(u"X-Plex-"))
            query.emplace_back(name, value);
    }
    const QUrl uri = buildServerUri(server, QStringLiteral("/video/:/transcode/universal/start.mpd"), query);
    // The server's own token goes only into the headers, after the query was made.
    if (mayCarry)
        ensureTokenHeader(headers, server);
    return PlexStream{session, uri, std::move(headers)};
}

}  // namespace korvid::plex
