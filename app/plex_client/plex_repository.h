#pragma once

#include "app/plex_client/auth_client.h"
#include "app/plex_client/directory_client.h"
#include "app/plex_client/live_tv_client.h"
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
          _userState(http, config, logger),
          _liveTv(http, config, clock, logger, [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); })
    {
    }

    [[nodiscard]] const PlexDirectoryClient& directory() const { return _directory; }
    [[nodiscard]] const PlexAuthClient& auth() const { return _auth; }
    [[nodiscard]] const PlexPlaybackClient& playback() const { return _playback; }
    [[nodiscard]] const PlexUserStateClient& userState() const { return _userState; }
    // Live TV keeps its caches for the repository's life, whoever holds the repository.
    [[nodiscard]] PlexLiveTvClient& liveTv() const { return _liveTv; }

private:
    PlexDirectoryClient _directory;
    PlexAuthClient _auth;
    PlexPlaybackClient _playback;
    PlexUserStateClient _userState;
    mutable PlexLiveTvClient _liveTv;
};

}  // namespace korvid::plex
