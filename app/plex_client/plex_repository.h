#pragma once

#include "app/plex_client/auth_client.h"
#include "app/plex_client/directory_client.h"
#include "app/plex_client/playback_client.h"
#include "app/plex_client/user_state_client.h"

#include <QUuid>

namespace korvid::plex {

// The one way to the Plex clients of a service: all share its HTTP client, header builder and token.
class PlexRepository {
public:
    PlexRepository(const PlexHttpClient& http, PlexTokenStore& tokens, const PlexClientConfig& config,
                   const glaze::Clock& clock, const Logger& logger)
        : _directory(http, config, logger),
          _auth(http, tokens, config, clock, logger),
          _playback(http, [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }),
          _userState(http, config, logger)
    {
    }

    [[nodiscard]] const PlexDirectoryClient& directory() const { return _directory; }
    [[nodiscard]] const PlexAuthClient& auth() const { return _auth; }
    [[nodiscard]] const PlexPlaybackClient& playback() const { return _playback; }
    [[nodiscard]] const PlexUserStateClient& userState() const { return _userState; }

private:
    PlexDirectoryClient _directory;
    PlexAuthClient _auth;
    PlexPlaybackClient _playback;
    PlexUserStateClient _userState;
};

}  // namespace korvid::plex
