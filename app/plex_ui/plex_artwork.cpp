/*
 * Builds picture addresses for a Plex server and decides whether a token may be added to them. A
 * path is first made into a full address, then that address is matched against the server's
 * connections, and only a match that permits it gets the token in its query. Library items go
 * through the same steps once a picture path has been picked for them.
 */
#include "app/plex_ui/plex_artwork.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_headers.h"
#include "app/plex_client/server_uri.h"

#include <QUrlQuery>

namespace korvid::plex_ui {

namespace {

int portOf(const QUrl& url)
{
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool mayCarryTokenTo(const plex::PlexServer& server, const QUrl& address)
{
    for (const plex::PlexConnection& connection : server.connections) {
        // The first connection with the same origin decides; later ones are not asked, and an
        // address matching none gets no token.
        if (sameOrigin(connection.uri, address))
            return plex::mayCarryToken(connection);
    }
    return false;
}

}  // namespace

std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& path, const plex::PlexServer& server,
                                   const std::optional<QString>& accountToken)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    QUrl address;
    if (path->startsWith(u"http")) {
        address = QUrl(*path, QUrl::StrictMode);
    } else {
        const std::optional<plex::PlexConnection> connection = server.preferredConnection();
        const QUrl relative(path->startsWith(u'/') ? *path : u'/' + *path, QUrl::StrictMode);
        if (!connection || !relative.isValid())
            return std::nullopt;
        // The path's own query (a picture's size, say) stays a query on the connection's address.
        address = connection->uri;
        QString base = address.path();
        // Trailing slashes go because the relative path starts with its own: "/plex/" and
        // "/library/1" join to "/plex/library/1".
        while (base.endsWith(u'/'))
            base.chop(1);
        address.setPath(base + relative.path());
        address.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    // Checked on the finished address, so absolute and joined paths obey the same rule.
    if (!mayCarryTokenTo(server, address))
        return address;
    const QString token =
        server.accessToken && !server.accessToken->isEmpty() ? *server.accessToken : accountToken.value_or(QString());
    QUrlQuery query(address);
    if (token.isEmpty() || query.hasQueryItem(plex::kTokenHeader))
        return address;
    // Appended as it is encoded, so the rest of the query stays as the server wrote it.
    QString encoded = address.query(QUrl::FullyEncoded);
    encoded += (encoded.isEmpty() ? QString() : QStringLiteral("&")) + plex::formEncode({{plex::kTokenHeader, token}});
    address.setQuery(encoded, QUrl::StrictMode);
    return address;
}

std::optional<QUrl> plexArtworkAddress(const plex::PlexItem& item, const std::optional<QString>& accountToken)
{
    // An empty thumb counts as missing, so the art is used instead.
    const std::optional<QString> path = item.thumb && !item.thumb->isEmpty() ? item.thumb : item.art;
    if (item.server)
        return plexArtworkUrl(path, *item.server, accountToken);
    if (!path || !path->startsWith(u"http"))
        return std::nullopt;
    const QUrl address(*path, QUrl::StrictMode);
    return address.isValid() ? std::optional<QUrl>(address) : std::nullopt;
}

}  // namespace korvid::plex_ui
