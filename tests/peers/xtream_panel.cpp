/*
 * Answers a small IPTV panel's HTTP interface from generated catalogues. Requests are routed by
 * path to the player API, the guide or the streams, and each route checks the account itself, from
 * the query or from the path. Catalogue and guide bodies come from one cache guarded by a mutex,
 * while account, series and movie details are built anew for each request. Streams are either a
 * redirect to a configured media origin or a short run of filler packets.
 */
#include "xtream_panel.h"

#include <httplib.h>

namespace korvid::peers {

namespace {

// Sent with status 200, so a client has to read "auth" to learn that the sign-in failed.
constexpr char kNotSignedIn[] = "{\"user_info\":{\"auth\":0}}";

// Quotes a text for JSON, escaping quotes and backslashes: a"b becomes "a\"b". Other characters go
// through as they are, so the account's texts must hold no control characters.
std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Names the request for fault injection. A player API request without an action counts as
// "account", and any path other than the API and the guide counts as "stream".
std::string faultKeyOf(const httplib::Request& req)
{
    if (req.path == "/player_api.php") {
        const std::string action = req.get_param_value("action");
        return action.empty() ? "account" : action;
    }
    if (req.path == "/xmltv.php") {
        return "xmltv";
    }
    return "stream";
}

}  // namespace

XtreamPanel::XtreamPanel(XtreamPanelOptions options) : _options(std::move(options))
{
    setKeyFunction(faultKeyOf);
    route("/player_api.php", [this](const httplib::Request& req) { return playerApi(req); });
    route("/xmltv.php", [this](const httplib::Request& req) {
        if (!signedIn(req)) {
            return PeerReply{401, "", "text/plain"};
        }
        PeerReply reply{200, "", "application/xml"};
        reply.stored = cached("xmltv");
        return reply;
    });
    route(R"(/(live|movie|series|timeshift)/.*)", [this](const httplib::Request& req) { return stream(req); });
}

XtreamPanel::~XtreamPanel()
{
    // The handlers capture this and use the options, the mutex and the cache. Those members are
    // destroyed before the base class's destructor runs, so serving has to end here.
    stop();
}

bool XtreamPanel::signedIn(const httplib::Request& req) const
{
    // A missing parameter reads as empty text, so it matches only an account whose own field is
    // empty.
    return req.get_param_value("username") == _options.account.username &&
           req.get_param_value("password") == _options.account.password;
}

std::shared_ptr<const StoredBody> XtreamPanel::cached(const std::string& action)
{
    // Held while the body is generated too, so two simultaneous first requests for an action build
    // it once and the second waits for the result.
    std::lock_guard lock(_cacheMutex);
    auto found = _cache.find(action);
    if (found != _cache.end()) {
        return found->second;
    }
    const CatalogueSizes& sizes = _options.sizes;
    std::string body;
    if (action == "get_live_categories") {
        body = categoriesJson(sizes.categories, "Live");
    } else if (action == "get_vod_categories") {
        body = categoriesJson(sizes.categories, "Movies");
    } else if (action == "get_series_categories") {
        body = categoriesJson(sizes.categories, "Series");
    } else if (action == "get_live_streams") {
        body = liveStreamsJson(sizes);
    } else if (action == "get_vod_streams") {
        body = vodStreamsJson(sizes);
    } else if (action == "get_series") {
        body = seriesJson(sizes);
    } else if (action == "xmltv") {
        body = xmltvGuide(sizes.channels, _options.guideProgrammes, _options.guideStartUnix);
    }
    // An action that matched no branch is kept with an empty body, which playerApi turns into an
    // empty list.
    return _cache.emplace(action, std::make_shared<const StoredBody>(std::move(body))).first->second;
}

PeerReply XtreamPanel::playerApi(const httplib::Request& req)
{
    if (!signedIn(req)) {
        return {200, kNotSignedIn};
    }
    const std::string action = req.get_param_value("action");
    if (action.empty()) {
        const XtreamAccount& account = _options.account;
        // "exp_date" goes out as a quoted number, or as a bare null when expDate is 0 or less,
        // while "auth" is an unquoted number.
        return {200, "{\"user_info\":{\"username\":" + jsonText(account.username) +
                         ",\"password\":" + jsonText(account.password) + ",\"message\":" + jsonText(account.message) +
                         ",\"auth\":" + std::to_string(account.auth) + ",\"status\":" + jsonText(account.status) +
                         ",\"exp_date\":" +
                         (account.expDate > 0 ? "\"" + std::to_string(account.expDate) + "\"" : std::string("null")) +
                         ",\"is_trial\":\"0\",\"active_cons\":\"0\",\"created_at\":\"1700000000\","
                         "\"max_connections\":\"1\",\"allowed_output_formats\":[\"m3u8\",\"ts\"]},"
                         "\"server_info\":{\"url\":\"127.0.0.1\",\"port\":\"" +
                         std::to_string(port()) +
                         "\",\"https_port\":\"\",\"server_protocol\":\"http\",\"timezone\":\"UTC\"}}"};
    }
    if (action == "get_series_info") {
        return {200, seriesInfoJson(req.get_param_value("series_id"), _options.seasonsPerSeries,
                                    _options.episodesPerSeason)};
    }
    if (action == "get_vod_info") {
        return {200, vodInfoJson(req.get_param_value("vod_id"),
                                 movieExtension(_options.sizes, req.get_param_value("vod_id")))};
    }
    PeerReply reply;
    reply.stored = cached(action);
    // Real panels answer an unknown action with an empty list.
    if (reply.stored->bytes.empty())
        reply = {200, "[]"};
    return reply;
}

PeerReply XtreamPanel::stream(const httplib::Request& req)
{
    // The credentials are part of the path, for example "/movie/user/pass/77.mp4", so comparing
    // this prefix is the sign-in check of a stream.
    const std::string prefix =
        "/" + req.matches[1].str() + "/" + _options.account.username + "/" + _options.account.password + "/";
    if (req.path.compare(0, prefix.size(), prefix) != 0) {
        return {401, "", "text/plain"};
    }
    if (!_options.mediaOrigin.empty()) {
        const bool onDemand = req.matches[1] == "movie" || req.matches[1] == "series";
        std::string target = onDemand ? "/movie.mp4" : "/live.ts";
        const std::string file = req.path.substr(prefix.size());
        // The id is the file name up to its first dot: "77.mp4" is looked up as "77". The onDemand
        // test keeps a live channel with the same id on "/live.ts".
        if (const auto own = _options.vodOriginPaths.find(file.substr(0, file.find('.')));
            onDemand && own != _options.vodOriginPaths.end())
            target = own->second;
        return {302, "", "text/plain", _options.mediaOrigin + target};
    }
    // 188-byte MPEG-TS null packets: enough for a client to see a stream start.
    std::string packets;
    for (int i = 0; i < 8; ++i) {
        // Each packet is 4 header bytes and 184 filler bytes, so the whole body is 8 * 188 = 1504
        // bytes.
        packets += std::string("\x47\x1f\xff\x10", 4) + std::string(184, '\xff');
    }
    return {200, packets, "video/mp2t"};
}

}  // namespace korvid::peers
