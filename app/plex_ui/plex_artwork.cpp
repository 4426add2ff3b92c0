#include "app/plex_ui/plex_artwork.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/server_uri.h"

#include <QUrlQuery>

namespace korvid::plex_ui {

namespace {

const QString kTokenParameter = QStringLiteral("X-Plex-Token");

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

bool mayCarryTokenTo(const plex::PlexServer& server, const QUrl& address)
{
    for (const plex::PlexConnection& connection : server.connections) {
        if (sameOrigin(connection.uri, address))
            return plex::mayCarryToken(connection);
    }
    return false;
}

}  // namespace

std::optional<QUrl> plexArtworkAddress(const plex::PlexItem& item, const std::optional<QString>& accountToken)
{
    QString path = item.thumb.value_or(QString());
    if (path.isEmpty())
        path = item.art.value_or(QString());
    if (path.isEmpty())
        return std::nullopt;
    QUrl address;
    if (path.startsWith(u"http")) {
        address = QUrl(path);
    } else {
        if (!item.server || !item.server->preferredConnection())
            return std::nullopt;
        address = plex::buildServerUri(*item.server, path);
    }
    if (!address.isValid() || !item.server || !mayCarryTokenTo(*item.server, address))
        return address;
    QString token = item.server->accessToken.value_or(QString());
    if (token.isEmpty())
        token = accountToken.value_or(QString());
    QUrlQuery query(address);
    if (token.isEmpty() || query.hasQueryItem(kTokenParameter))
        return address;
    QString encoded = address.query(QUrl::FullyEncoded);
    encoded += (encoded.isEmpty() ? QString() : QStringLiteral("&")) + plex::formEncode({{kTokenParameter, token}});
    address.setQuery(encoded, QUrl::StrictMode);
    return address;
}

}  // namespace korvid::plex_ui
