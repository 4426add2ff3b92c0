#pragma once

#include "app/foundation/records/history_records.h"
#include "app/plex_client/plex_live_tv.h"

#include <QString>

#include <optional>

namespace korvid::plex {

// How a Plex live channel is known in the app's integer id fields (the playing stream, its resume record and its
// live-channel history entry): the stable text hash of its identifier, else of its id. Stored, so it never varies.
[[nodiscard]] QString plexLiveIdText(const PlexChannel& channel);
[[nodiscard]] qint64 plexLiveStreamId(const PlexChannel& channel);

// The live-channel history's entry of a Plex channel played on `serverId`'s DVR `dvrId`: category "plex_live", the
// channel's stream id as above, guide channel "plex|<key>|<identifier>", category "plex_live|<server>|<DVR>",
// catch-up days from its timeshift window. The provider "Plex Live TV" stands for an empty name.
[[nodiscard]] XChannelHistory plexLiveHistoryEntry(const PlexChannel& channel, const QString& serverId,
                                                   const QString& dvrId, const QString& providerName, qint64 nowMs);

// Whether two entries are the same Plex channel of the same server, whatever the provider's name.
[[nodiscard]] bool samePlexLiveChannel(const XChannelHistory& earlier, const XChannelHistory& later);

// What such an entry's channel says of itself, read back; a part may be empty or "null".
struct PlexHistoryMetadata {
    std::optional<QString> serverId;
    std::optional<QString> dvrId;  // the text "null" stays: the live-TV client then takes the first DVR
    std::optional<QString> channelKey;
    QString channelIdentifier;  // the channel's name when the entry has none

    bool operator==(const PlexHistoryMetadata&) const = default;
};

PlexHistoryMetadata historyMetadata(const XChannel& channel);

}  // namespace korvid::plex
