/*
 * Builds request addresses and pairs them with a token grant. Server requests go through the
 * preferred connection, account requests through the configured service, and both share one path
 * join and one form encoding.
 */
#include "app/plex_client/server_uri.h"

#include "app/plex_client/plex_errors.h"

#include <QStringList>

namespace korvid::plex {

namespace {

// Spaces are left out of the percent-encoding and turned into "+" afterwards. A literal plus is
// already "%2B" by then, so "a b+c" gives "a+b%2Bc" and the two stay distinct.
QString formComponent(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral(" "))).replace(u' ', u'+');
}

QUrl joined(const QUrl& base, const QString& path, const std::optional<QueryPairs>& query)
{
    QString basePath = base.path();
    // One slash is kept at the seam: "/plex/" with "library" or "/library" gives "/plex/library".
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl uri = base;
    // setPath takes decoded text and would encode a "?" as part of the path, so parameters belong
    // in `query`.
    uri.setPath(basePath + (path.startsWith(u'/') ? path : u'/' + path));
    if (query)
        uri.setQuery(formEncode(*query), QUrl::StrictMode);
    return uri;
}

PlexConnection preferredOrThrow(const PlexServer& server)
{
    std::optional<PlexConnection> preferred = server.preferredConnection();
    if (!preferred)
        throw PlexMissingConnectionException(QStringLiteral("No connection available for ") + server.name);
    return std::move(*preferred);
}

}  // namespace

QString formEncode(const QueryPairs& pairs)
{
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts << formComponent(key) + u'=' + formComponent(value);
    return parts.join(u'&');
}

QUrl buildServerUri(const PlexServer& server, const QString& path, const std::optional<QueryPairs>& query)
{
    return joined(preferredOrThrow(server).uri, path, query);
}

PlexTarget serverTarget(const PlexServer& server, const QString& path, const std::optional<QueryPairs>& query)
{
    // The connection is chosen once, so the grant is judged on the very connection the address
    // uses.
    const PlexConnection connection = preferredOrThrow(server);
    return PlexTarget{joined(connection.uri, path, query), tokenGrant(server, connection)};
}

PlexTarget accountTarget(const PlexClientConfig& config, const QString& path, const std::optional<QueryPairs>& query)
{
    return PlexTarget{joined(config.accountService, path, query), TokenGrant::accountToken()};
}

}  // namespace korvid::plex
