#include "app/foundation/stream_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/stored_json.h"

#include <algorithm>
#include <vector>

namespace korvid {

namespace {

void addPlay(std::vector<XStreamHistory>& history, const XStreamHistory& play, std::size_t limit)
{
    const auto earlier = std::find_if(history.begin(), history.end(), [&](const XStreamHistory& entry) {
        return entry.providerName == play.providerName && entry.stream == play.stream;
    });
    if (earlier != history.end())
        history.erase(earlier);
    history.push_back(play);
    keepLatest(history, limit);
}

}  // namespace

void recordStreamPlay(Globals& globals, const XStreamHistory& play, int limit)
{
    const auto kept = static_cast<std::size_t>(limit);
    addPlay(globals.streamHistory, play, kept);
    updateStoredJsonInBackground(globals.prefs(), kStreamHistoryKey, Json::array(), [play, kept](Json& stored) {
        std::vector<XStreamHistory> plays = readableHistory<XStreamHistory>(stored);
        addPlay(plays, play, kept);
        stored = historyJson(plays);
    });
}

}  // namespace korvid
