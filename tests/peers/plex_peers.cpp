#include "plex_peers.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

namespace korvid::peers {

namespace {

using Json = nlohmann::ordered_json;

// The content type is left to PeerReply's default; the poster and part routes fill in their own.
PeerReply json(std::string body)
{
    return PeerReply{200, std::move(body)};
}

PeerReply notFound()
{
    return PeerReply{404, R"({"error":"not found"})"};
}

// An absent, non-numeric or out-of-range value gives the fallback. std::stoi stops at the first
// non-digit, so "12abc" reads as 12 and does not fall back.
int paramOr(const httplib::Request& req, const std::string& name, int fallback)
{
    if (!req.has_param(name)) {
        return fallback;
    }
    try {
        return std::stoi(req.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

PlexAccountService::PlexAccountService()
{
    postRoute("/api/v2/pins", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        // A fixed reply returns before the creation time and client identifier are recorded, so a
        // later generated poll still shows the values from before this request.
        if (_pinReply)
            return json(*_pinReply);
        _pinCreated = std::chrono::system_clock::now();
        _pinClient = req.get_header_value("X-Plex-Client-Identifier");
        return json(pinReply(kPinId).dump());
    });
    route(R"(/api/v2/pins/(\d+))", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        // Lets a test replace one PIN's poll, for example the path /api/v2/pins/4711, while polls
        // of other ids keep the generated reply.
        if (const auto fixed = _replies.find(req.path); fixed != _replies.end()) {
            return json(fixed->second);
        }
        // The id is echoed from the path. There is one PIN state behind all ids, so a poll of
        // another number reports the same code, times and token.
        return json(pinReply(std::stoll(req.matches[1].str())).dump());
    });
    route("/api/v2/.*", [this](const httplib::Request& req) {
        std::unique_lock lock(_stateMutex);
        if (req.path == "/api/v2/resources") {
            // wait_for gives up the mutex while it sleeps, so setters and other handlers can go on
            // during a hold. The predicate covers wake-ups without a release. After 30 seconds the
            // request is answered even if still held.
            _released.wait_for(lock, std::chrono::seconds(30), [this] { return !_resourcesHeld; });
        }
        // Looked up after the wait, so a resource list set while the request was held is the one
        // sent.
        const auto found = _replies.find(req.path);
        return found == _replies.end() ? notFound() : json(found->second);
    });
}

PlexAccountService::~PlexAccountService()
{
    // A handler may be asleep in the resources wait. Releasing it first lets it finish at once
    // instead of sitting out its 30 seconds while the server stops. Both calls belong here,
    // because the mutex, condition and replies the handlers use are destroyed before the base
    // class destructor runs.
    holdResources(false);
    stop();
}

void PlexAccountService::holdResources(bool held)
{
    {
        std::lock_guard lock(_stateMutex);
        _resourcesHeld = held;
    }
    // Notified after the lock is dropped, so a woken handler can take the mutex straight away.
    // With held true the waiters find the predicate still false and sleep on.
    _released.notify_all();
}

// Reads _clockOffset without locking, so the caller must hold _stateMutex, as pinReply's callers
// do. With an offset of 3600 s, a PIN made at 12:00:00 UTC shows 13:00:00 as createdAt and
// 13:15:00 as expiresAt.
std::string PlexAccountService::serviceTime(std::chrono::system_clock::time_point at) const
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at + _clockOffset);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The formatted time takes 20 characters plus the terminator for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

Json PlexAccountService::pinReply(long long id) const
{
    const auto lifetime = std::chrono::seconds(kPinLifetimeSeconds);
    // Both instants are on the machine's clock, so the clock offset shifts the two timestamps but
    // not the seconds left. The cast drops the fraction: 10.5 s after creation, 889.5 s are left
    // and 889 is sent. Once the PIN has expired the value is negative, and the reply below raises
    // it to 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(_pinCreated + lifetime - std::chrono::system_clock::now());
    Json reply{{"id", id},
               {"code", kPinCode},
               {"product", "Plex Web"},
               {"trusted", false},
               {"qr", std::string("https://plex.tv/api/v2/pins/qr/") + kPinCode},
               {"clientIdentifier", _pinClient},
               {"location",
                {{"code", "NL"},
                 {"european_union_member", true},
                 {"continent_code", "EU"},
                 {"country", "Netherlands"},
                 {"city", "Amsterdam"},
                 {"time_zone", "Europe/Amsterdam"},
                 {"postal_code", "1012"},
                 {"in_privacy_restricted_country", false},
                 {"subdivisions", "North Holland"},
                 {"coordinates", "52.3740, 4.8897"}}},
               {"expiresIn", std::max<long long>(left.count(), 0)},
               {"createdAt", serviceTime(_pinCreated)},
               {"expiresAt", serviceTime(_pinCreated + lifetime)}};
    // The key is present before linking too, as null, so a client sees the value change and not a
    // new attribute appear.
    reply["authToken"] = _linkedToken ? Json(*_linkedToken) : Json(nullptr);
    reply["newRegistration"] = nullptr;
    return reply;
}

void PlexAccountService::setClockOffset(std::chrono::seconds offset)
{
    std::lock_guard lock(_stateMutex);
    _clockOffset = offset;
}

void PlexAccountService::setPinReply(std::string body)
{
    std::lock_guard lock(_stateMutex);
    _pinReply = std::move(body);
}

void PlexAccountService::linkPin(std::string token)
{
    std::lock_guard lock(_stateMutex);
    _linkedToken = std::move(token);
}

void PlexAccountService::setReply(const std::string& path, std::string body)
{
    std::lock_guard lock(_stateMutex);
    _replies[path] = std::move(body);
}

PlexMediaServer::PlexMediaServer(std::string machineIdentifier) : _machineIdentifier(std::move(machineIdentifier))
{
    // Needs no lock, since _machineIdentifier is const and set before the route exists.
    route("/identity", [this](const httplib::Request&) {
        return json(Json{{"MediaContainer", {{"machineIdentifier", _machineIdentifier}}}}.dump());
    });
    // A generated list when one is set for the parent, else the fixed reply of the path.
    const auto pagedOrFixed = [this](const char* kind, std::map<std::string, int> PlexMediaServer::*counts) {
        // The handler outlives this constructor, so kind and counts are captured by value; kind
        // points at a string literal, which lives as long as the program. The member pointer lets
        // one handler serve both count maps.
        return [this, kind, counts](const httplib::Request& req) {
            std::lock_guard lock(_stateMutex);
            const auto found = (this->*counts).find(req.matches[1].str());
            // A count for the parent wins over text stored for the same path, so after
            // setSectionItems("1", 5) a setMovies or setReply list for section "1" is not sent.
            if (found == (this->*counts).end()) {
                const auto fixed = _replies.find(req.path);
                return fixed == _replies.end() ? notFound() : json(fixed->second);
            }
            return json(page(kind, found->first, found->second, paramOr(req, "X-Plex-Container-Start", 0),
                             paramOr(req, "X-Plex-Container-Size", 50)));
        };
    };
    // The first group of each pattern is the parent key that the shared handler looks up, so a
    // changed pattern must keep that group first.
    route(R"(/library/sections/([^/]+)/all)", pagedOrFixed("movie", &PlexMediaServer::_sectionItems));
    route(R"(/library/metadata/([^/]+)/children)", pagedOrFixed("episode", &PlexMediaServer::_children));
    const auto fixedReply = [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        const auto found = _replies.find(req.path);
        return found == _replies.end() ? notFound() : json(found->second);
    };
    // The query itself is not read: the generated hubs depend on setSearchItems and on limit,
    // which counts as 10 when absent or unreadable.
    route("/hubs/search", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        if (const auto set = _replies.find(req.path); set != _replies.end())
            return json(set->second);
        return json(hubs(paramOr(req, "limit", 10)));
    });
    route("/search", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        if (const auto set = _replies.find(req.path); set != _replies.end())
            return json(set->second);
        return json(searchPage(paramOr(req, "X-Plex-Container-Start", 0), paramOr(req, "X-Plex-Container-Size", 50)));
    });
    // The class [:] matches a plain colon, so the path served is /:/timeline. Newer cpp-httplib
    // takes "/:" in a pattern as the start of a named path parameter.
    route("/[:]/timeline", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        // The position goes through an int, so a time above 2147483647 ms is also kept as -1. The
        // arrival uses the steady clock, which keeps the gaps between reports right when the wall
        // clock is adjusted.
        _timeline.push_back(PlexTimelineReport{req.get_param_value("state"), req.get_param_value("ratingKey"),
                                               paramOr(req, "time", -1), std::chrono::steady_clock::now()});
        return PeerReply{200, ""};
    });
    route(R"(/library/metadata/[^/]+/thumb/poster)", [this](const httplib::Request&) {
        std::lock_guard lock(_stateMutex);
        // The key in the path is not checked: each film gets the same picture, and 404 until a
        // non-empty one is set.
        return _posterPng.empty() ? notFound() : PeerReply{200, _posterPng, "image/png"};
    });
    route("/library/parts/.+", [this](const httplib::Request&) {
        std::lock_guard lock(_stateMutex);
        // The body stays empty and the reply names the file instead. Without a part file the
        // answer is 404.
        return _partFile.empty() ? notFound() : PeerReply{200, "", "video/mp4", "", _partFile};
    });
    postRoute("/[:]/scrobble", [](const httplib::Request&) { return PeerReply{200, ""}; });
    // The live-TV handlers run without _stateMutex and work on _liveTv alone.
    postRoute(R"(/livetv/dvrs/[^/]+/channels/.+/tune)",
              [this](const httplib::Request& req) { return _liveTv.tune(req); });
    route("/status/sessions/background",
          [this](const httplib::Request& req) { return _liveTv.backgroundSessions(req); });
    route("/video/[:]/transcode/universal/start[.]m3u8",
          [this](const httplib::Request& req) { return _liveTv.startPlaylist(req); });
    route("/video/[:]/transcode/universal/decision",
          [this](const httplib::Request& req) { return _liveTv.decision(req); });
    postRoute("/livetv/.*setRecording", [](const httplib::Request&) { return PeerReply{200, ""}; });
    // The guide and the channels' pictures: what a test set answers first, else the live-TV routes.
    const auto setOr = [this](std::optional<PeerReply> (PlexLiveTvRoutes::*generated)(const httplib::Request&) const) {
        // The inner block ends the lock before the generator runs, so _liveTv is again called
        // without _stateMutex. An empty optional from the generator becomes a 404.
        return [this, generated](const httplib::Request& req) {
            {
                std::lock_guard lock(_stateMutex);
                if (const auto set = _replies.find(req.path); set != _replies.end())
                    return json(set->second);
            }
            std::optional<PeerReply> reply = (_liveTv.*generated)(req);
            return reply ? std::move(*reply) : notFound();
        };
    };
    route(R"(/[^/]+/grid)", setOr(&PlexLiveTvRoutes::grid));
    route(R"(/thumb/\d+[.]png)", setOr(&PlexLiveTvRoutes::channelThumb));
    // Matches each path, so it has to stay the last route; it also serves what setShow, setMovies
    // and serveLiveChannels store under paths without a route of their own.
    route("/.*", fixedReply);
}

PlexMediaServer::~PlexMediaServer()
{
    stop();
}

void PlexMediaServer::setReply(const std::string& path, std::string body)
{
    std::lock_guard lock(_stateMutex);
    _replies[path] = std::move(body);
}

// Holds no lock here, because setReply takes _stateMutex itself and the mutex is not recursive.
void PlexMediaServer::serveLiveChannels(const std::string& epgIdentifier, int count)
{
    setReply("/", PlexLiveTvRoutes::rootJson());
    setReply("/livetv/dvrs", PlexLiveTvRoutes::dvrsJson("dvr-1", "1", epgIdentifier));
    // The 1 in the path is the DVR key given to dvrsJson above, and the lineup below gets the same
    // count, so the two lists describe the same number of channels.
    setReply("/livetv/dvrs/1/channels", PlexLiveTvRoutes::channelsJson(count));
    setReply("/" + epgIdentifier + "/lineups/dvr/channels", PlexLiveTvRoutes::lineupJson(count));
    _liveTv.setGuide(true);
}

void PlexMediaServer::setSectionItems(const std::string& sectionKey, int count)
{
    std::lock_guard lock(_stateMutex);
    _sectionItems[sectionKey] = count;
}

void PlexMediaServer::setChildren(const std::string& ratingKey, int count)
{
    std::lock_guard lock(_stateMutex);
    _children[ratingKey] = count;
}

// Kept as text and parsed at each search, so malformed JSON throws in the search handler and not
// here.
void PlexMediaServer::setSearchItems(std::string metadataJson)
{
    std::lock_guard lock(_stateMutex);
    _searchItems = std::move(metadataJson);
}

// Called with _stateMutex held.
std::string PlexMediaServer::hubs(int limit) const
{
    Json byType = Json::array();
    int listed = 0;
    for (const Json& item : Json::parse(_searchItems)) {
        // The limit counts items over all hubs together. With limit 2 and the types movie, show,
        // movie, the third item is dropped and two hubs of one item each remain; limit 0 gives no
        // hubs.
        if (listed++ >= limit) {
            break;
        }
        const std::string type = item.value("type", "unknown");
        auto hub = std::find_if(byType.begin(), byType.end(), [&](const Json& h) { return h["type"] == type; });
        if (hub == byType.end()) {
            byType.push_back({{"type", type}, {"hubIdentifier", type}, {"Metadata", Json::array()}});
            // push_back may move the array's storage and invalidate the old iterator, so the new
            // hub is found again from the end.
            hub = byType.end() - 1;
        }
        (*hub)["Metadata"].push_back(item);
    }
    return Json{{"MediaContainer", {{"size", byType.size()}, {"Hub", byType}}}}.dump();
}

// Called with _stateMutex held.
std::string PlexMediaServer::searchPage(int start, int size) const
{
    const Json all = Json::parse(_searchItems);
    Json metadata = Json::array();
    const auto total = static_cast<int>(all.size());
    // With 3 items, start 2 and size 2 the loop runs from 2 to min(3, 4), giving one item; the
    // reply then says size 1 and totalSize 3. A start past the end gives an empty page that still
    // tells the total.
    for (int i = std::max(start, 0); i < std::min(total, start + std::max(size, 0)); ++i) {
        metadata.push_back(all[static_cast<std::size_t>(i)]);
    }
    return Json{{"MediaContainer",
                 {{"size", metadata.size()}, {"totalSize", total}, {"offset", start}, {"Metadata", metadata}}}}
        .dump();
}

void PlexMediaServer::setShow(const PlexShow& show)
{
    const auto container = [](Json metadata) {
        // Braced initialisers are evaluated left to right, so the size is read before the move
        // empties the array.
        return Json{{"MediaContainer", {{"size", metadata.size()}, {"Metadata", std::move(metadata)}}}}.dump();
    };
    const Json showItem{{"ratingKey", show.ratingKey},
                        {"key", "/library/metadata/" + show.ratingKey + "/children"},
                        {"type", "show"},
                        {"title", show.title},
                        {"librarySectionID", show.sectionKey},
                        {"childCount", 1}};
    const Json seasonItem{{"ratingKey", show.seasonKey},
                          {"key", "/library/metadata/" + show.seasonKey + "/children"},
                          {"type", "season"},
                          {"title", "Season " + std::to_string(show.season)},
                          {"index", show.season},
                          {"parentRatingKey", show.ratingKey},
                          {"parentTitle", show.title},
                          {"librarySectionID", show.sectionKey},
                          {"leafCount", show.episodeKeys.size()}};
    Json episodes = Json::array();
    for (std::size_t i = 0; i < show.episodeKeys.size(); ++i) {
        const std::string& key = show.episodeKeys[i];
        // The episode key doubles as the media and part id, and partPath puts it in the address
        // that the parts route serves.
        const Json part{{"id", key}, {"key", partPath(key)}, {"duration", show.durationMs}, {"container", "mp4"}};
        episodes.push_back({{"ratingKey", key},
                            {"key", "/library/metadata/" + key},
                            {"type", "episode"},
                            {"title", "Episode " + std::to_string(i + 1)},
                            {"index", i + 1},
                            {"parentIndex", show.season},
                            {"parentRatingKey", show.seasonKey},
                            {"parentTitle", "Season " + std::to_string(show.season)},
                            {"grandparentRatingKey", show.ratingKey},
                            {"grandparentTitle", show.title},
                            {"librarySectionID", show.sectionKey},
                            {"duration", show.durationMs},
                            {"Media", Json::array({{{"id", key},
                                                    {"duration", show.durationMs},
                                                    {"container", "mp4"},
                                                    {"Part", Json::array({part})}}})}});
    }
    // All JSON objects are built before this point, and the replies change under one lock, so a
    // request sees either none or all of the show. By default the keys lead from 300 to season 310
    // and on to episodes 311 to 313.
    std::lock_guard lock(_stateMutex);
    _replies["/library/metadata/" + show.ratingKey] = container(Json::array({showItem}));
    _replies["/library/metadata/" + show.ratingKey + "/children"] = container(Json::array({seasonItem}));
    _replies["/library/metadata/" + show.seasonKey] = container(Json::array({seasonItem}));
    // container takes its argument by value, so episodes is copied here and still whole for the
    // loop below.
    _replies["/library/metadata/" + show.seasonKey + "/children"] = container(episodes);
    for (const Json& episode : episodes)
        _replies["/library/metadata/" + episode["ratingKey"].get<std::string>()] = container(Json::array({episode}));
}

void PlexMediaServer::setMovies(const std::string& sectionKey, const std::vector<PlexMovie>& movies,
                                std::string posterPng)
{
    const auto container = [](Json metadata) {
        const std::size_t size = metadata.size();
        return Json{{"MediaContainer", {{"size", size}, {"totalSize", size}, {"offset", 0}, {"Metadata", metadata}}}}
            .dump();
    };
    Json listed = Json::array();
    // Taken before the loop because it reads _summaries as well as writing _replies.
    std::lock_guard lock(_stateMutex);
    for (const PlexMovie& movie : movies) {
        const Json part{{"id", movie.ratingKey},
                        {"key", partPath(movie.ratingKey)},
                        {"duration", movie.durationMs},
                        {"container", "mp4"}};
        Json item{{"ratingKey", movie.ratingKey},
                  {"key", "/library/metadata/" + movie.ratingKey},
                  {"type", "movie"},
                  {"title", movie.title}};
        // A real server leaves the summary out of a film that has none.
        if (const auto summary = _summaries.find(movie.ratingKey); summary != _summaries.end())
            item["summary"] = summary->second;
        // ordered_json keeps insertion order, so adding these after the optional summary places
        // that between title and librarySectionID.
        item.update(Json{{"librarySectionID", sectionKey},
                         {"thumb", posterPath(movie.ratingKey)},
                         {"duration", movie.durationMs},
                         {"Media", Json::array({{{"id", movie.ratingKey},
                                                 {"duration", movie.durationMs},
                                                 {"container", "mp4"},
                                                 {"Part", Json::array({part})}}})}});
        listed.push_back(item);
        _replies["/library/metadata/" + movie.ratingKey] = container(Json::array({item}));
    }
    _replies["/library/sections/" + sectionKey + "/all"] = container(listed);
    // There is one picture for the whole server, so a call for a second section also changes the
    // posters of the first. Details of films from earlier calls stay unless their keys are reused.
    _posterPng = std::move(posterPng);
}

// Only stores the text. setMovies copies it into the reply, so a reply already built does not
// change.
void PlexMediaServer::setSummary(const std::string& ratingKey, std::string summary)
{
    std::lock_guard lock(_stateMutex);
    _summaries[ratingKey] = std::move(summary);
}

// Must keep matching the poster route in the constructor, whose pattern allows no slash in the
// key.
std::string PlexMediaServer::posterPath(const std::string& ratingKey)
{
    return "/library/metadata/" + ratingKey + "/thumb/poster";
}

void PlexMediaServer::setPartFile(std::string path)
{
    std::lock_guard lock(_stateMutex);
    _partFile = std::move(path);
}

std::string PlexMediaServer::partPath(const std::string& episodeKey)
{
    return "/library/parts/" + episodeKey + "/1/file.mp4";
}

std::vector<PlexTimelineReport> PlexMediaServer::timelineReports() const
{
    std::lock_guard lock(_stateMutex);
    // Returned as a copy, so a test can go through it while handlers append further reports.
    return _timeline;
}

// Called with _stateMutex held.
std::string PlexMediaServer::page(const std::string& kind, const std::string& parent, int count, int start,
                                  int size) const
{
    Json metadata = Json::array();
    // With count 5, start 4 and size 50 the end is min(5, 54) = 5, so one item is made. A negative
    // size counts as 0 and gives an empty page.
    const int end = std::min(count, start + std::max(size, 0));
    for (int i = std::max(start, 0); i < end; ++i) {
        // Numbered by place in the whole list and not in the page, so an item keeps its key
        // whatever the page size: with parent "1", the page starting at 50 begins with "1-51".
        const std::string key = parent + "-" + std::to_string(i + 1);
        metadata.push_back({{"ratingKey", key},
                            {"key", "/library/metadata/" + key},
                            {"type", kind},
                            {"title", kind + " " + std::to_string(i + 1)},
                            {"index", i + 1},
                            {"duration", 60000}});
    }
    return Json{{"MediaContainer",
                 {{"size", metadata.size()}, {"totalSize", count}, {"offset", start}, {"Metadata", metadata}}}}
        .dump();
}

}  // namespace korvid::peers
