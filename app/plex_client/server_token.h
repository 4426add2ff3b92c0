#pragma once

#include "app/plex_client/plex_headers.h"
#include "app/plex_client/plex_server.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::plex {

// Which token may go with one request or address. A server shared by someone else never gets the account's token:
// it gets its own access token, or nothing.
struct TokenGrant {
    bool account = false;             // the account's stored token may go
    std::optional<QString> ownToken;  // the server's own access token goes instead (a secret: never logged)

    static TokenGrant none() { return {}; }
    static TokenGrant accountToken() { return {true, std::nullopt}; }

    // The token text to send, given the account's stored token; none when nothing may go.
    [[nodiscard]] std::optional<QString> resolve(const std::optional<QString>& storedToken) const;
    // Puts the granted token into `headers` in place of the stored one they carry (read from them), or takes it out.
    void applyTo(PlexHeaders& headers) const;

    bool operator==(const TokenGrant&) const = default;
};

// What a server is sent over `connection`: nothing where the connection may not carry a token (connection_policy.h);
// else the server's own access token when it has one, else the account's token when the account owns the server.
[[nodiscard]] TokenGrant tokenGrant(const PlexServer& server, const PlexConnection& connection);

// The same for an address: granted only on the scheme, host and port (default ports filled in) of one of the
// server's own connections that may carry a token; any other address gets none.
[[nodiscard]] TokenGrant tokenGrant(const PlexServer& server, const QUrl& address);

// `address` with `token` appended to its query as "X-Plex-Token", form-encoded, the rest of the query as it was.
// Unchanged without a token or when the query already names one.
[[nodiscard]] QUrl withTokenQuery(QUrl address, const std::optional<QString>& token);

}  // namespace korvid::plex
