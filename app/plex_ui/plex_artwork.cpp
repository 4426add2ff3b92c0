#include "app/plex_ui/plex_artwork.h"

#include "app/plex_client/connection_policy.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvid::plex_ui {

namespace {

const QString kTokenKey = QStringLiteral("X-Plex-Token");

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

}  // namespace

std::optional<QString> artworkUrl(const plex::PlexItem& item, const std::optional<QString>& storedToken)
{
    const QString path = item.thumb && !item.thumb->isEmpty() ? *item.thumb : item.art.value_or(QString());
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<plex::PlexConnection> connection =
        item.server ? item.server->preferredConnection() : std::nullopt;
    QUrl address;
    if (path.startsWith(u"http")) {
        address = QUrl(path);
    } else {
        if (!connection)
            return std::nullopt;
        address = connection->uri;
        QString base = address.path();
        if (base.endsWith(u'/'))
            base.chop(1);
        address.setPath(base + (path.startsWith(u'/') ? path : u'/' + path));
    }
    const QString token = item.server && item.server->accessToken && !item.server->accessToken->isEmpty()
                              ? *item.server->accessToken
                              : storedToken.value_or(QString());
    QUrlQuery query(address);
    if (!token.isEmpty() && connection && plex::mayCarryToken(*connection) && sameOrigin(address, connection->uri) &&
        !query.hasQueryItem(kTokenKey)) {
        query.addQueryItem(kTokenKey, token);
        address.setQuery(query);
    }
    return address.toString(QUrl::FullyEncoded);
}

}  // namespace korvid::plex_ui
