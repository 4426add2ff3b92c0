#pragma once

#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid {
struct XChannel;
}

namespace korvid::plex {

// What a Plex entry of the live-channel history says of its channel: category "plex_live|<server>|<dvr>" and
// guide id "plex|<channel key>|<channel identifier>", where a part may be empty or "null".
struct PlexHistoryMetadata {
    std::optional<QString> serverId;
    std::optional<QString> dvrId;  // the text "null" stays: the live-TV client then takes the first DVR
    std::optional<QString> channelKey;
    QString channelIdentifier;  // the channel's name when the entry has none

    bool operator==(const PlexHistoryMetadata&) const = default;
};

PlexHistoryMetadata historyMetadata(const XChannel& channel);

// The first channel with the key (when there is one) or with the identifier, in list order; else a channel made
// from what the entry knows, for the tune to try.
PlexChannel matchHistoryChannel(const QString& channelIdentifier, const std::optional<QString>& channelKey,
                                const std::vector<PlexChannel>& channels, const QString& channelName);

// The server with `serverId` (else `lastServerId` when the entry names none), else the first server. Throws
// PlexMissingItemException "No Plex servers configured" for an empty list.
PlexServer serverForHistory(const std::vector<PlexServer>& servers, const std::optional<QString>& serverId,
                            const std::optional<QString>& lastServerId);

}  // namespace korvid::plex
