#pragma once

#include "app/plex_client/plex_account_records.h"
#include "app/plex_client/plex_client_config.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/token_store.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::plex {

// Sign-in by PIN and the account's home users, against the account service. Its log lines go to standard output
// with "[PlexAuth] ", masked; they never show a token or the code a user would enter. GUI thread only.
class PlexAuthClient {
public:
    PlexAuthClient(const PlexHttpClient& http, PlexTokenStore& tokens, const PlexClientConfig& config,
                   const glaze::Clock& clock, const Logger& logger);

    QCoro::Task<PlexPin> createPin() const;
    // The token once the PIN is linked (stored as the account token), else none; an empty token stores nothing.
    QCoro::Task<std::optional<QString>> pollForToken(QString pinId) const;
    // Always asked with the account token, also while a home user's token is in use.
    QCoro::Task<std::vector<PlexHomeUser>> listHomeUsers() const;
    void signOut() const { _tokens.clear(); }

private:
    void log(const QString& line) const;

    const PlexHttpClient& _http;
    PlexTokenStore& _tokens;
    const PlexClientConfig& _config;
    const glaze::Clock& _clock;
    const Logger& _logger;
};

}  // namespace korvid::plex
