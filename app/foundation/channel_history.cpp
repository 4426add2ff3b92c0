#include "app/foundation/channel_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/stored_json.h"

#include <vector>

namespace korvid {

namespace {

void addVisit(std::vector<XChannelHistory>& history, const XChannelHistory& visit, std::size_t limit)
{
    std::erase_if(history, [&](const XChannelHistory& entry) { return entry.channel == visit.channel; });
    history.push_back(visit);
    if (history.size() > limit)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(limit));
}

std::vector<XChannelHistory> readableVisits(const Json& list)
{
    std::vector<XChannelHistory> visits;
    for (const Json& element : list) {
        try {
            visits.push_back(XChannelHistory::fromJson(element));
        } catch (const TypeError&) {
        }
    }
    return visits;
}

}  // namespace

void recordChannelVisit(Globals& globals, const XChannelHistory& visit, int limit)
{
    const auto kept = static_cast<std::size_t>(limit);
    addVisit(globals.channelHistory, visit, kept);
    updateStoredJson(globals.prefs(), kChannelHistoryKey, Json::array(), [&](Json& stored) {
        std::vector<XChannelHistory> visits = readableVisits(stored);
        addVisit(visits, visit, kept);
        stored = Json::array();
        for (const XChannelHistory& entry : visits)
            stored.push_back(entry.toJson());
    });
}

}  // namespace korvid
