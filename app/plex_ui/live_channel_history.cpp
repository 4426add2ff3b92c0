/*
 * Ties the shared history helper to Plex live channels by giving it the stored key, the in-memory
 * list, the limit and the test for equal channels.
 */
#include "app/plex_ui/live_channel_history.h"

#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/plex_client/plex_live_history_entry.h"

namespace korvid::plex_ui {

void recordPlexLiveVisit(Globals& globals, const XChannelHistory& entry)
{
    recordInHistory(globals.prefs(), kChannelHistoryKey, globals.channelHistory, entry,
                    static_cast<std::size_t>(kChannelHistoryLimit), plex::samePlexLiveChannel);
}

}  // namespace korvid::plex_ui
