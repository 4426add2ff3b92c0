#pragma once

#include "app/plex_client/directory_client.h"
#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid {
class Logger;
}

namespace korvid::plex {

// The episode after the item `ratingKey` of `server`: the next one of its season, else the first of the following
// season (seasons and episodes by index, an absent index counting as 0). The show is the episode's own
// grandparent when the server names it, else the first show found by its title. None when there is no next
// episode or a piece is missing, each reason in a "[PlexNextEpisode] " log line; request errors reach the caller.
QCoro::Task<std::optional<PlexItem>> findNextEpisode(const PlexDirectoryClient& directory, const Logger& logger,
                                                     PlexServer server, QString ratingKey);

}  // namespace korvid::plex
