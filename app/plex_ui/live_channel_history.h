#pragma once

#include "app/foundation/records/history_records.h"
#include "app/plex_client/plex_live_tv.h"

#include <QString>

namespace korvid {
class Globals;
}

namespace korvid::plex_ui {

inline const QString kPlexLiveCategory = QStringLiteral("plex_live");
inline constexpr int kChannelHistoryLimit = 50;

// The live-channel history's entry of a Plex channel played on `serverId`'s DVR `dvrId`: stream id the stable hash
// of its identifier (else its id), "plex|<key>|<identifier>" as guide channel, "plex_live|<server>|<DVR>" as
// category, catch-up days from its timeshift window. The provider "Plex Live TV" stands for an empty name.
[[nodiscard]] XChannelHistory plexLiveHistoryEntry(const plex::PlexChannel& channel, const QString& serverId,
                                                   const QString& dvrId, const QString& providerName, qint64 nowMs);

// Whether two entries are the same Plex channel of the same server, whatever the provider's name.
[[nodiscard]] bool samePlexLiveChannel(const XChannelHistory& earlier, const XChannelHistory& later);

// Moves the entry to the end of the window's history and of the stored one (what other windows stored stays), an
// earlier visit of the same channel on the same server removed, the oldest beyond 50 dropped.
void recordPlexLiveVisit(Globals& globals, const XChannelHistory& entry);

}  // namespace korvid::plex_ui
