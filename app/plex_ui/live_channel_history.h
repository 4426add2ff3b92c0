#pragma once

#include "app/foundation/records/history_records.h"

namespace korvid {
class Globals;
}

namespace korvid::plex_ui {

inline constexpr int kChannelHistoryLimit = 50;

// Moves a Plex live channel's entry (plex_live_history_entry.h) to the end of the window's history and of the
// stored one (what other windows stored stays), an earlier visit of the same channel on the same server removed,
// the oldest beyond 50 dropped.
void recordPlexLiveVisit(Globals& globals, const XChannelHistory& entry);

}  // namespace korvid::plex_ui
