#include "app/plex_ui/plex_artwork.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_headers.h"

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

}  // namespace

std::optional<QUrl> plexArtworkUrl(const std::optional<QString>& thumb, const plex::PlexServer& server,
                                   const std::optional<QString>& accountToken)
{
    if (!thumb || thumb->isEmpty())
        return std::nullopt;
    const std::optional<plex::PlexConnection> connection = server.preferredConnection();
    QUrl address;
    if (thumb->startsWith(QStringLiteral("http"))) {
        address = QUrl(*thumb, QUrl::StrictMode);
    } else {
        if (!connection)
            return std::nullopt;
        const QUrl relative(thumb->startsWith(u'/') ? *thumb : u'/' + *thumb, QUrl::StrictMode);
        if (!relative.isValid())
            return std::nullopt;
        address = connection->uri;
        QString base = address.path();
        while (base.endsWith(u'/'))
            base.chop(1);
        address.setPath(base + relative.path());
        address.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    const QString token =
        server.accessToken && !server.accessToken->isEmpty() ? *server.accessToken : accountToken.value_or(QString());
    QUrlQuery query(address);
    if (token.isEmpty() || !connection || query.hasQueryItem(plex::kTokenHeader) ||
        !sameOrigin(address, connection->uri) || !plex::mayCarryToken(*connection))
        return address;
    query.addQueryItem(plex::kTokenHeader, token);
    address.setQuery(query);
    return address;
}

}  // namespace korvid::plex_ui
