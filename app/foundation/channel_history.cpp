#include "app/foundation/channel_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/stored_json.h"

#include <vector>

namespace korvid {

namespace {

void addVisit(std::vector<XChannelHistory>& history, const XChannelHistory& visit, std::size_t limit)
{
    std::erase_if(history, [&](const XChannelHistory& entry) { return entry.channel == visit.channel; });
    history.push_back(visit);
    keepLatest(history, limit);
}

}  // namespace

void recordChannelVisit(Globals& globals, const XChannelHistory& visit, int limit)
{
    const auto kept = static_cast<std::size_t>(limit);
    addVisit(globals.channelHistory, visit, kept);
    updateStoredJson(globals.prefs(), kChannelHistoryKey, Json::array(), [&](Json& stored) {
        std::vector<XChannelHistory> visits = readableHistory<XChannelHistory>(stored);
        addVisit(visits, visit, kept);
        stored = historyJson(visits);
    });
}

void clearChannelHistory(Globals& globals)
{
    globals.channelHistory.clear();
    updateStoredJson(globals.prefs(), kChannelHistoryKey, Json::array(), [](Json& stored) { stored = Json::array(); });
}

}  // namespace korvid
