#include "plex_peers.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace korvid::peers {

namespace {

using Json = nlohmann::ordered_json;

PeerReply json(std::string body)
{
    return PeerReply{200, std::move(body)};
}

PeerReply notFound()
{
    return PeerReply{404, R"({"error":"not found"})"};
}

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
    : _pinReply(R"({"id":4711,"code":"abcd2345","expiresIn":900,"clientIdentifier":"c"})")
{
    postRoute("/api/v2/pins", [this](const httplib::Request&) {
        std::lock_guard lock(_stateMutex);
        return json(_pinReply);
    });
    route(R"(/api/v2/pins/(\d+))", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        if (const auto fixed = _replies.find(req.path); fixed != _replies.end()) {
            return json(fixed->second);
        }
        Json reply{{"id", std::stoll(req.matches[1].str())}, {"code", "abcd2345"}};
        reply["authToken"] = _linkedToken ? Json(*_linkedToken) : Json(nullptr);
        return json(reply.dump());
    });
    route("/api/v2/.*", [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        const auto found = _replies.find(req.path);
        return found == _replies.end() ? notFound() : json(found->second);
    });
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
    route("/identity", [this](const httplib::Request&) {
        return json(Json{{"MediaContainer", {{"machineIdentifier", _machineIdentifier}}}}.dump());
    });
    // A generated list when one is set for the parent, else the fixed reply of the path.
    const auto pagedOrFixed = [this](const char* kind, std::map<std::string, int> PlexMediaServer::*counts) {
        return [this, kind, counts](const httplib::Request& req) {
            std::lock_guard lock(_stateMutex);
            const auto found = (this->*counts).find(req.matches[1].str());
            if (found == (this->*counts).end()) {
                const auto fixed = _replies.find(req.path);
                return fixed == _replies.end() ? notFound() : json(fixed->second);
            }
            return json(page(kind, found->first, found->second, paramOr(req, "X-Plex-Container-Start", 0),
                             paramOr(req, "X-Plex-Container-Size", 50)));
        };
    };
    route(R"(/library/sections/([^/]+)/all)", pagedOrFixed("movie", &PlexMediaServer::_sectionItems));
    route(R"(/library/metadata/([^/]+)/children)", pagedOrFixed("episode", &PlexMediaServer::_children));
    const auto fixedReply = [this](const httplib::Request& req) {
        std::lock_guard lock(_stateMutex);
        const auto found = _replies.find(req.path);
        return found == _replies.end() ? notFound() : json(found->second);
    };
    route("/[:]/timeline", [](const httplib::Request&) { return PeerReply{200, ""}; });
    postRoute("/[:]/scrobble", [](const httplib::Request&) { return PeerReply{200, ""}; });
    postRoute(R"(/livetv/dvrs/[^/]+/channels/.+/tune)",
              [this](const httplib::Request& req) { return _liveTv.tune(req); });
    route("/status/sessions/background",
          [this](const httplib::Request& req) { return _liveTv.backgroundSessions(req); });
    route("/video/[:]/transcode/universal/start[.]m3u8",
          [this](const httplib::Request& req) { return _liveTv.startPlaylist(req); });
    route("/video/[:]/transcode/universal/decision",
          [this](const httplib::Request& req) { return _liveTv.decision(req); });
    postRoute("/livetv/.*setRecording", [](const httplib::Request&) { return PeerReply{200, ""}; });
    route("/.*", fixedReply);
}

void PlexMediaServer::setReply(const std::string& path, std::string body)
{
    std::lock_guard lock(_stateMutex);
    _replies[path] = std::move(body);
}

void PlexMediaServer::serveLiveChannels(const std::string& epgIdentifier, int count)
{
    setReply("/", PlexLiveTvRoutes::rootJson());
    setReply("/livetv/dvrs", PlexLiveTvRoutes::dvrsJson("dvr-1", "1", epgIdentifier));
    setReply("/livetv/dvrs/1/channels", PlexLiveTvRoutes::channelsJson(count));
    setReply("/" + epgIdentifier + "/lineups/dvr/channels", PlexLiveTvRoutes::lineupJson(count));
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

// Called with _stateMutex held.
std::string PlexMediaServer::page(const std::string& kind, const std::string& parent, int count, int start,
                                  int size) const
{
    Json metadata = Json::array();
    const int end = std::min(count, start + std::max(size, 0));
    for (int i = std::max(start, 0); i < end; ++i) {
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
