/*
 * Turns a Plex item's artwork path into a full address and decides whether a token may go with it.
 * The path is picked first, then used as it stands or joined to the server's best connection, and
 * the token is added last. When the checks don't tie the address to one of the item's own
 * connections, the address is still returned, only without a token.
 */
#include "app/search_guide/plex_artwork.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_headers.h"

#include <QUrlQuery>

#include <algorithm>

namespace korvid::search_guide {

namespace {

std::optional<QString> artworkPath(const plex::PlexItem& item)
{
    // An empty path counts as missing, so an item with an empty thumb still falls back to its art.
    for (const std::optional<QString>& path : {item.thumb, item.art})
        if (path && !path->isEmpty())
            return path;
    return std::nullopt;
}

// The server path on the connection: one "/" between the connection's path and the item's.
QUrl onConnection(const QUrl& base, const QString& path)
{
    // The query is split off first, because setPath() would encode the "?" as part of the path.
    const qsizetype queryAt = path.indexOf(u'?');
    QString itemPath = path.left(queryAt < 0 ? path.size() : queryAt);
    if (!itemPath.startsWith(u'/'))
        itemPath.prepend(u'/');
    QString basePath = base.path(QUrl::FullyEncoded);
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl out = base;
    out.setPath(basePath + itemPath, QUrl::TolerantMode);
    if (queryAt >= 0)
        out.setQuery(path.mid(queryAt + 1), QUrl::TolerantMode);
    return out;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

std::optional<QString> serverToken(const plex::PlexServer& server, const std::optional<QString>& accountToken)
{
    if (server.accessToken && !server.accessToken->isEmpty())
        return server.accessToken;
    if (server.owned && accountToken && !accountToken->isEmpty())
        return accountToken;
    return std::nullopt;
}

}  // namespace

std::optional<QUrl> plexArtworkUrl(const plex::PlexItem& item, const std::optional<QString>& accountToken)
{
    const std::optional<QString> path = artworkPath(item);
    if (!path)
        return std::nullopt;
    QUrl address;
    if (path->startsWith(QStringLiteral("http"))) {
        address = QUrl(*path);
    } else {
        const std::optional<QUrl> base = item.server ? item.server->bestUri() : std::nullopt;
        if (!base)
            return std::nullopt;
        address = onConnection(*base, *path);
    }
    if (!item.server || !address.isValid())
        return address;
    const std::optional<QString> token = serverToken(*item.server, accountToken);
    const auto& connections = item.server->connections;
    // One and the same connection must match the address and allow tokens.
    const bool ownConnection = std::any_of(connections.begin(), connections.end(), [&](const plex::PlexConnection& c) {
        return sameOrigin(c.uri, address) && plex::mayCarryToken(c);
    });
    if (!token || !ownConnection)
        return address;
    QUrlQuery query(address);
    // A token already in the address is kept.
    if (!query.hasQueryItem(plex::kTokenHeader)) {
        query.addQueryItem(plex::kTokenHeader, *token);
        address.setQuery(query);
    }
    return address;
}

}  // namespace korvid::search_guide
