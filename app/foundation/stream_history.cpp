/*
 * Records a play by handing the window's list, the preferences store and the test for a repeated
 * play to the shared history routine.
 */
#include "app/foundation/stream_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"

namespace korvid {

void recordStreamPlay(Globals& globals, const XStreamHistory& play, int limit)
{
    recordInHistory(globals.prefs(), kStreamHistoryKey, globals.streamHistory, play, static_cast<std::size_t>(limit),
                    [](const XStreamHistory& earlier, const XStreamHistory& later) {
                        // The source name counts too: equal streams from two sources stay separate
                        // entries.
                        return earlier.providerName == later.providerName && earlier.stream == later.stream;
                    });
}

}  // namespace korvid
