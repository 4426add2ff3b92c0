#pragma once

#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid::plex {

// The first channel with the key (when there is one) or with the identifier, in list order; else a channel made
// from what the entry knows, for the tune to try.
PlexChannel matchHistoryChannel(const QString& channelIdentifier, const std::optional<QString>& channelKey,
                                const std::vector<PlexChannel>& channels, const QString& channelName);

// The server with `serverId` (else `lastServerId` when the entry names none), else the first server. Throws
// PlexMissingItemException "No Plex servers configured" for an empty list.
PlexServer serverForHistory(const std::vector<PlexServer>& servers, const std::optional<QString>& serverId,
                            const std::optional<QString>& lastServerId);

}  // namespace korvid::plex
