#include "app/foundation/channel_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"

namespace korvid {

void recordChannelVisit(Globals& globals, const XChannelHistory& visit, int limit)
{
    recordInHistory(
        globals.prefs(), kChannelHistoryKey, globals.channelHistory, visit, static_cast<std::size_t>(limit),
        // Stream ids repeat across sources: a visit replaces an earlier one of the same channel of the same source.
        [](const XChannelHistory& earlier, const XChannelHistory& later) {
            return earlier.providerName == later.providerName && earlier.channel == later.channel;
        });
}

void clearChannelHistory(Globals& globals)
{
    globals.channelHistory.clear();
    updateStoredJson(globals.prefs(), kChannelHistoryKey, Json::array(), [](Json& stored) { stored = Json::array(); });
}

}  // namespace korvid
