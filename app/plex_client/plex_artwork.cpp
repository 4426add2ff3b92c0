/*
 * Turns the picture path of a library item into an address that can be fetched. plexArtworkAddress
 * picks the path and, when the item has a server, hands it to plexArtworkUrl, which resolves it
 * against that server. The token grant is asked last, because it depends on where the finished
 * address points.
 */
#include "app/plex_client/plex_artwork.h"

#include "app/plex_client/server_token.h"

namespace korvid::plex {

std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& path, const PlexServer& server,
                                   const std::optional<QString>& accountToken)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    QUrl address;
    if (path->startsWith(u"http")) {
        address = QUrl(*path, QUrl::StrictMode);
    } else {
        const std::optional<PlexConnection> connection = server.preferredConnection();
        const QUrl relative(path->startsWith(u'/') ? *path : u'/' + *path, QUrl::StrictMode);
        if (!connection || !relative.isValid())
            return std::nullopt;
        // The path's own query (a picture's size, say) stays a query on the connection's address.
        address = connection->uri;
        // A connection path of "/plex/" and a picture "/photo?width=200" give
        // "/plex/photo?width=200"; without the trimming the join would hold a double slash.
        QString base = address.path();
        while (base.endsWith(u'/'))
            base.chop(1);
        address.setPath(base + relative.path());
        // Carried over encoded, so a %26 inside a value does not split it into two parameters.
        address.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    return withTokenQuery(address, tokenGrant(server, address).resolve(accountToken));
}

std::optional<QUrl> plexArtworkAddress(const PlexItem& item, const std::optional<QString>& accountToken)
{
    const std::optional<QString> path = item.thumb && !item.thumb->isEmpty() ? item.thumb : item.art;
    if (item.server)
        return plexArtworkUrl(path, *item.server, accountToken);
    if (!path || !path->startsWith(u"http"))
        return std::nullopt;
    const QUrl address(*path, QUrl::StrictMode);
    return address.isValid() ? std::optional<QUrl>(address) : std::nullopt;
}

}  // namespace korvid::plex
