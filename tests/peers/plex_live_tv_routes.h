#pragma once

#include "peer_server.h"

#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
}

namespace korvid::peers {

// The live-TV half of the Plex media server stand-in: tune, background sessions, the transcoder's decision and
// recording, with the session behaviour a test sets. Fixed live-TV replies (root, DVRs, channels, lineup, grid)
// are the media server's setReply; the generators below make them. Handlers run on the server's threads.
class PlexLiveTvRoutes {
public:
    enum class TuneReply { empty, sessionVideo, sessionSubscription };
    enum class SessionShape { video, subscription };

    // What a tune answers (before the route's faults); empty by default.
    void setTuneReply(TuneReply reply);
    // This tune's session appears in the `polls`-th poll and every later one (and in a scan after it); 0: never.
    void setSessionAfterPolls(int polls, SessionShape shape = SessionShape::video);
    // Every session list also holds, first, a live session of another user on another player.
    void setForeignSession(bool present);
    // The decision request with this "location" answers `status`; 200 otherwise.
    void setDecisionStatus(const std::string& location, int status);

    // What the transcoder's "start.m3u8" serves: an HLS playlist (its segments elsewhere); 404 while none is set.
    void setStartPlaylist(std::string m3u8);
    // Background-session GETs without the client's identification headers: a live playback's keep-alive pings.
    int keepAliveGets() const;

    PeerReply tune(const httplib::Request& req);
    PeerReply backgroundSessions(const httplib::Request& req);
    PeerReply decision(const httplib::Request& req);
    PeerReply startPlaylist(const httplib::Request& req);

    // The names the foreign session carries, which no log of the client may show.
    static constexpr const char* kForeignUser = "Grandma Rose";
    static constexpr const char* kForeignPlayer = "Bedroom Shield";

    // Root reply with live TV on; DVR list {uuid, key, epgIdentifier}; `count` channels "ch-<i>" (identifier
    // "<i>.1"); the lineup of those channels with a thumb each.
    static std::string rootJson(bool liveTv = true);
    static std::string dvrsJson(const std::string& uuid, const std::string& key, const std::string& epgIdentifier);
    static std::string channelsJson(int count);
    static std::string lineupJson(int count);

private:
    mutable std::mutex _mutex;
    TuneReply _tuneReply = TuneReply::empty;
    int _sessionAfterPolls = 0;
    SessionShape _sessionShape = SessionShape::video;
    bool _foreign = false;
    std::map<std::string, int> _decisionStatus;
    int _polls = 0;
    int _keepAliveGets = 0;
    std::string _startPlaylist;
    std::string _sessionId;
    std::string _clientIdentifier;
};

}  // namespace korvid::peers
