/*
 * Answers the live-TV requests of a client from state that a test sets beforehand, and builds the
 * JSON documents for channels, lineup and guide. A tune records the client's session and restarts
 * the poll count; later background-session requests advance that count and reveal the session once
 * the configured number is reached. Setters and handlers may run on different threads, so both
 * take the same mutex, while the static generators depend on their arguments alone.
 */
#include "plex_live_tv_routes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace korvid::peers {

namespace {

using Json = nlohmann::ordered_json;

Json container(Json inner)
{
    return Json{{"MediaContainer", std::move(inner)}};
}

// Gives [{"Metadata":{"key":"..."}}]. The explicit array call matters, because nlohmann turns a
// bare brace list of string-led pairs into an object.
Json grab(const std::string& key)
{
    return Json::array({Json{{"Metadata", {{"key", key}}}}});
}

}  // namespace

void PlexLiveTvRoutes::setTuneReply(TuneReply reply)
{
    std::lock_guard lock(_mutex);
    _tuneReply = reply;
}

// Leaves the running poll count alone; only a tune resets it. Set after two polls with polls = 2,
// the session therefore shows in the very next list.
void PlexLiveTvRoutes::setSessionAfterPolls(int polls, SessionShape shape)
{
    std::lock_guard lock(_mutex);
    _sessionAfterPolls = polls;
    _sessionShape = shape;
}

void PlexLiveTvRoutes::setForeignSession(bool present)
{
    std::lock_guard lock(_mutex);
    _foreign = present;
}

void PlexLiveTvRoutes::setDecisionStatus(const std::string& location, int status)
{
    std::lock_guard lock(_mutex);
    _decisionStatus[location] = status;
}

void PlexLiveTvRoutes::setStartPlaylist(std::string m3u8)
{
    std::lock_guard lock(_mutex);
    _startPlaylist = std::move(m3u8);
}

void PlexLiveTvRoutes::setGuide(bool served)
{
    std::lock_guard lock(_mutex);
    _guide = served;
}

void PlexLiveTvRoutes::setChannelThumb(std::string png)
{
    std::lock_guard lock(_mutex);
    _channelThumb = std::move(png);
}

// The lock covers only the flag, since the rest works from the request and the clock. With the
// guide on, a missing or unknown grid key still gets status 200, with an empty container.
std::optional<PeerReply> PlexLiveTvRoutes::grid(const httplib::Request& req) const
{
    {
        std::lock_guard lock(_mutex);
        if (!_guide)
            return std::nullopt;
    }
    const std::string gridKey = req.get_param_value("channelGridKey");
    if (gridKey.rfind("grid-", 0) != 0)
        return PeerReply{200, container({{"size", 0}, {"identifier", "tv.plex.provider.epg"}}).dump()};
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Integer division rounds now down to a slot boundary, then two slots are taken off. For now =
    // 10000 the current slot begins at 9000, the first programme at 5400, and the twelfth ends at
    // 27000. The programme on air is thus the third.
    return PeerReply{
        200, gridJson(gridKey.substr(5), now / kGuideSlotSeconds * kGuideSlotSeconds - 2 * kGuideSlotSeconds, 12, now)};
}

// Slots follow each other without gaps, and the same arguments give the same text. Ids are built
// from channel and start time, so a programme keeps its id when the window moves on: channel "3"
// at 5400 gives "5f0c3a5400". Titles are numbered by position in the window and do shift. Start
// and end are in seconds, durations in milliseconds.
std::string PlexLiveTvRoutes::gridJson(const std::string& channel, long long firstBegins, int count, long long now)
{
    Json programmes = Json::array();
    for (int slot = 0; slot < count; ++slot) {
        const long long begins = firstBegins + slot * kGuideSlotSeconds;
        const long long ends = begins + kGuideSlotSeconds;
        const std::string id = "5f0c" + channel + "a" + std::to_string(begins);
        programmes.push_back({{"guid", "plex://episode/" + id},
                              {"key", "/library/metadata/" + id},
                              {"ratingKey", id},
                              {"type", "episode"},
                              {"title", "Episode " + std::to_string(slot + 1)},
                              {"grandparentTitle", "Show " + std::to_string(slot + 1) + " on " + channel},
                              {"grandparentType", "show"},
                              {"summary", "What happens in episode " + std::to_string(slot + 1) + "."},
                              {"duration", kGuideSlotSeconds * 1000},
                              {"Media", Json::array({Json{{"id", begins},
                                                          {"beginsAt", begins},
                                                          {"endsAt", ends},
                                                          {"duration", kGuideSlotSeconds * 1000},
                                                          {"channelIdentifier", channel + ".1"},
                                                          {"channelCallSign", "CH" + channel},
                                                          {"channelShortTitle", "CH" + channel},
                                                          {"channelTitle", channel + ".1 CH" + channel},
                                                          {"channelThumb", "/thumb/" + channel + ".png"},
                                                          {"channelVcn", channel + ".1"},
                                                          {"onAir", begins <= now && now < ends},
                                                          {"premiere", false},
                                                          {"origin", "livetv"},
                                                          {"protocol", "livetv"}}})}});
    }
    return container({{"size", programmes.size()}, {"identifier", "tv.plex.provider.epg"}, {"Metadata", programmes}})
        .dump();
}

std::optional<PeerReply> PlexLiveTvRoutes::channelThumb(const httplib::Request&) const
{
    std::lock_guard lock(_mutex);
    if (_channelThumb.empty())
        return std::nullopt;
    return PeerReply{200, _channelThumb, "image/png"};
}

int PlexLiveTvRoutes::keepAliveGets() const
{
    std::lock_guard lock(_mutex);
    return _keepAliveGets;
}

PeerReply PlexLiveTvRoutes::startPlaylist(const httplib::Request&)
{
    std::lock_guard lock(_mutex);
    if (_startPlaylist.empty()) {
        return PeerReply{404, R"({"error":"no transcode"})"};
    }
    return PeerReply{200, _startPlaylist, "application/vnd.apple.mpegurl"};
}

// Remembers who tuned, for the session lists that follow, and starts their poll count again from
// zero. A second tune replaces the first. The key here begins with "tuned-" and the one in a
// session list with "polled-", which shows where a client found its session.
PeerReply PlexLiveTvRoutes::tune(const httplib::Request& req)
{
    std::lock_guard lock(_mutex);
    _sessionId = req.get_param_value("X-Plex-Session-Id");
    _clientIdentifier = req.get_header_value("X-Plex-Client-Identifier");
    _polls = 0;
    const std::string key = "/livetv/sessions/tuned-" + _sessionId;
    switch (_tuneReply) {
        case TuneReply::sessionVideo:
            return PeerReply{200, container({{"Video", Json::array({Json{{"key", key}}})}}).dump()};
        case TuneReply::sessionSubscription:
            return PeerReply{
                200, container({{"MediaSubscription", Json::array({Json{{"MediaGrabOperation", grab(key)}}})}}).dump()};
        case TuneReply::empty:
            break;
    }
    return PeerReply{200, ""};
}

// Sorts the request into one of three kinds before building the list. Without the client
// identifier header it counts as a keep-alive; with the header and a session id parameter it
// counts as a poll; with the header alone it is a scan, which changes no counter. All three get
// the same list.
PeerReply PlexLiveTvRoutes::backgroundSessions(const httplib::Request& req)
{
    std::lock_guard lock(_mutex);
    // The client's polls carry its identification headers; the keep-alive is a plain GET of the stream's query.
    if (!req.has_header("X-Plex-Client-Identifier")) {
        ++_keepAliveGets;
    } else if (req.has_param("X-Plex-Session-Id")) {
        ++_polls;
    }
    Json videos = Json::array();
    Json subscriptions = Json::array();
    if (_foreign) {
        const Json player{{"title", kForeignPlayer}, {"machineIdentifier", "other-player"}};
        videos.push_back({{"key", "/livetv/sessions/foreign-1"},
                          {"User", {{"id", 7}, {"title", kForeignUser}}},
                          {"Player", player},
                          {"Session", {{"id", "foreign-session"}}}});
        subscriptions.push_back({{"clientIdentifier", "other-player"},
                                 {"User", {{"title", kForeignUser}}},
                                 {"MediaGrabOperation", grab("/livetv/sessions/foreign-2")}});
    }
    // The current poll is already counted, so with a setting of 3 two polls come back without the
    // session and the third has it. The count stays up until the next tune, so scans see it too.
    // The test for above zero keeps a setting of 0 from matching at once.
    if (_sessionAfterPolls > 0 && _polls >= _sessionAfterPolls) {
        const std::string key = "/livetv/sessions/polled-" + _sessionId;
        if (_sessionShape == SessionShape::video) {
            videos.push_back({{"key", key},
                              {"Session", {{"id", _sessionId}}},
                              {"Player", {{"machineIdentifier", _clientIdentifier}}}});
        } else {
            // This shape has no session or player fields; the session id appears only at the end
            // of the key.
            subscriptions.push_back({{"MediaGrabOperation", grab(key)}});
        }
    }
    // Both arrays are sent even when empty, and size is their sum: a foreign session plus a video
    // session gives two videos, one subscription and size 3.
    return PeerReply{200, container({{"size", videos.size() + subscriptions.size()},
                                     {"Video", videos},
                                     {"MediaSubscription", subscriptions}})
                              .dump()};
}

// A location without an entry, or a request without one set, falls back to 200. The body follows
// the status, so any other value brings the refusal text.
PeerReply PlexLiveTvRoutes::decision(const httplib::Request& req)
{
    std::lock_guard lock(_mutex);
    const auto found = _decisionStatus.find(req.get_param_value("location"));
    const int status = found == _decisionStatus.end() ? 200 : found->second;
    return PeerReply{status, status == 200 ? R"({"MediaContainer":{"generalDecisionCode":1000}})"
                                           : R"({"MediaContainer":{"generalDecisionText":"refused"}})"};
}

std::string PlexLiveTvRoutes::rootJson(bool liveTv)
{
    return container({{"allowTuners", liveTv}, {"Directory", Json::array({Json{{"key", "livetv"}}})}}).dump();
}

std::string PlexLiveTvRoutes::dvrsJson(const std::string& uuid, const std::string& key,
                                       const std::string& epgIdentifier)
{
    return container({{"Dvr", Json::array({Json{{"uuid", uuid}, {"key", key}, {"epgIdentifier", epgIdentifier}}})}})
        .dump();
}

std::string PlexLiveTvRoutes::channelsJson(int count)
{
    Json channels = Json::array();
    for (int i = 1; i <= count; ++i) {
        channels.push_back({{"key", "ch-" + std::to_string(i)},
                            {"channelIdentifier", std::to_string(i) + ".1"},
                            {"title", "Channel " + std::to_string(i)},
                            {"enabled", "1"}});
    }
    return container({{"size", count}, {"Channel", channels}}).dump();
}

// Numbering starts at 1 and identifiers match those of channelsJson, so the two lists can be
// joined. The grid key leads on to the guide: "grid-2" is cut to "2" by grid(), whose programmes
// then carry the identifier "2.1".
std::string PlexLiveTvRoutes::lineupJson(int count)
{
    Json channels = Json::array();
    for (int i = 1; i <= count; ++i) {
        channels.push_back({{"channelIdentifier", std::to_string(i) + ".1"},
                            {"channelGridKey", "grid-" + std::to_string(i)},
                            {"title", "Lineup " + std::to_string(i)},
                            {"thumb", "/thumb/" + std::to_string(i) + ".png"}});
    }
    return container({{"size", count}, {"Channel", channels}}).dump();
}

}  // namespace korvid::peers
