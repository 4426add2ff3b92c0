/*
 * Decides which token may go with a request, then puts it there. A TokenGrant is made from the
 * server and a connection or address; the account's token enters only when resolve is given the
 * stored one. Empty tokens count as absent throughout.
 */
#include "app/plex_client/server_token.h"

#include "app/plex_client/connection_policy.h"
#include "app/plex_client/server_uri.h"

#include <QUrlQuery>

#include <algorithm>

namespace korvid::plex {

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

bool present(const std::optional<QString>& token)
{
    return token && !token->isEmpty();
}

}  // namespace

std::optional<QString> TokenGrant::resolve(const std::optional<QString>& storedToken) const
{
    if (present(ownToken))
        return ownToken;
    if (account && present(storedToken))
        return storedToken;
    return std::nullopt;
}

// The headers arrive with the stored token already in them. Without a grant it has to be removed,
// or the account's token would go to a server shared by someone else.
void TokenGrant::applyTo(PlexHeaders& headers) const
{
    const QString* stored = headers.find(kTokenHeader);
    const std::optional<QString> token = resolve(stored ? std::optional<QString>(*stored) : std::nullopt);
    if (token)
        headers.insertOrAssign(kTokenHeader, *token);
    else
        headers.remove(kTokenHeader);
}

// The connection check comes first, so even the server's own token stays off a connection that may
// not carry one. A server neither owned nor holding a token gets a grant equal to none().
TokenGrant tokenGrant(const PlexServer& server, const PlexConnection& connection)
{
    if (!mayCarryToken(connection))
        return TokenGrant::none();
    if (present(server.accessToken))
        return TokenGrant{false, server.accessToken};
    return TokenGrant{server.owned, std::nullopt};
}

TokenGrant tokenGrant(const PlexServer& server, const QUrl& address)
{
    const auto& connections = server.connections;
    // Both conditions must hold for the same connection; a match that may not carry a token is
    // passed over and the search goes on.
    const auto carrying = std::find_if(connections.begin(), connections.end(), [&](const PlexConnection& c) {
        return sameOrigin(c.uri, address) && mayCarryToken(c);
    });
    return carrying == connections.end() ? TokenGrant::none() : tokenGrant(server, *carrying);
}

QUrl withTokenQuery(QUrl address, const std::optional<QString>& token)
{
    if (!present(token) || QUrlQuery(address).hasQueryItem(kTokenHeader))
        return address;
    // Appended as it is encoded, so the rest of the query stays as the server wrote it.
    QString query = address.query(QUrl::FullyEncoded);
    // With the token "a b", "x=1" becomes "x=1&X-Plex-Token=a+b"; an empty query gets no leading
    // "&".
    query += (query.isEmpty() ? QString() : QStringLiteral("&")) + formEncode({{kTokenHeader, *token}});
    address.setQuery(query, QUrl::StrictMode);
    return address;
}

}  // namespace korvid::plex
