#pragma once

#include "app/plex_client/auth_client.h"
#include "app/plex_client/directory_client.h"

namespace korvid::plex {

// The one way to the Plex clients of a service: all share its HTTP client, header builder and token.
class PlexRepository {
public:
    PlexRepository(const PlexHttpClient& http, PlexTokenStore& tokens, const PlexClientConfig& config,
                   const glaze::Clock& clock, const Logger& logger)
        : _directory(http, config, logger), _auth(http, tokens, config, clock, logger)
    {
    }

    [[nodiscard]] const PlexDirectoryClient& directory() const { return _directory; }
    [[nodiscard]] const PlexAuthClient& auth() const { return _auth; }

private:
    PlexDirectoryClient _directory;
    PlexAuthClient _auth;
};

}  // namespace korvid::plex
