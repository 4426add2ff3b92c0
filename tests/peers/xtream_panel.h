#pragma once

#include "catalogue_generator.h"
#include "peer_server.h"

#include <cstdint>
#include <map>
#include <string>

namespace korvid::peers {

// The account the panel knows, and what it says about it in "user_info".
struct XtreamAccount {
    std::string username = "user";
    std::string password = "pass";
    int auth = 1;
    std::string status = "Active";  // "Active", "Expired", "Banned", "Disabled"
    std::int64_t expDate = 0;       // Unix seconds; 0 sends null (no expiry)
    std::string message;            // the server's "message" text

    bool operator==(const XtreamAccount&) const = default;
};

struct XtreamPanelOptions {
    CatalogueSizes sizes;
    XtreamAccount account;
    int seasonsPerSeries = 2;
    int episodesPerSeason = 3;
    int guideProgrammes = 4;                   // per channel in xmltv.php
    std::int64_t guideStartUnix = 1767225600;  // 2026-01-01T00:00:00Z
    // A media origin ("http://127.0.0.1:<port>", see media_origin.h): when set, live, movie and episode streams are
    // sent there (302) for its endless live TS (also the archive) and its MP4.
    std::string mediaOrigin;
    // Movies and episodes that play another of the origin's items than its MP4: stream or episode id -> origin path
    // ("/tracks.mkv").
    std::map<std::string, std::string> vodOriginPaths;

    bool operator==(const XtreamPanelOptions&) const = default;
};

// A stand-in Xtream Codes panel on 127.0.0.1:
//   /player_api.php?username=&password=[&action=...]  every action the app reads: account (no action),
//       get_live_categories, get_live_streams, get_vod_categories, get_vod_streams, get_series_categories,
//       get_series, get_series_info (&series_id=), get_vod_info (&vod_id=)
//   /xmltv.php?username=&password=                    the guide of the live channels
//   /live|movie|series|timeshift/<user>/<password>/<id>.<ext>   a few bytes of "stream", or with a media origin:
//       /live/... and /timeshift/... redirected to its /live.ts, /movie/... and /series/... to its /movie.mp4 (or
//       the item's own origin path)
// Wrong credentials get {"user_info":{"auth":0}} from player_api.php and 401 elsewhere, as real panels do.
// Fault keys: the action ("account" for the account request), "xmltv", "stream".
// Replies are generated once per panel and kept, so large catalogues cost their generation only once.
class XtreamPanel : public PeerServer {
public:
    explicit XtreamPanel(XtreamPanelOptions options = {});
    ~XtreamPanel() override;

    const XtreamPanelOptions& options() const { return _options; }

private:
    PeerReply playerApi(const httplib::Request& req);
    PeerReply stream(const httplib::Request& req);
    bool signedIn(const httplib::Request& req) const;
    // The generated body of a catalogue action, made on first use (under _cacheMutex).
    std::shared_ptr<const StoredBody> cached(const std::string& action);

    XtreamPanelOptions _options;
    std::mutex _cacheMutex;
    std::map<std::string, std::shared_ptr<const StoredBody>> _cache;
};

}  // namespace korvid::peers
