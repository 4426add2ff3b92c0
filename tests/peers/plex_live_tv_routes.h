#pragma once

#include "peer_server.h"

#include <map>
#include <mutex>
#include <optional>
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

    // Whether the DVR's guide provider answers "/<epgIdentifier>/grid" with the channel's programmes, as a server
    // with a guide does; off (the default), the guide's address answers 404, as on a server without one.
    void setGuide(bool served);
    // The picture every channel's thumb ("/thumb/<i>.png") answers; 404 while none is set.
    void setChannelThumb(std::string png);

    // What the transcoder's "start.m3u8" serves: an HLS playlist (its segments elsewhere); 404 while none is set.
    void setStartPlaylist(std::string m3u8);
    // Background-session GETs without the client's identification headers: a live playback's keep-alive pings.
    int keepAliveGets() const;

    PeerReply tune(const httplib::Request& req);
    PeerReply backgroundSessions(const httplib::Request& req);
    PeerReply decision(const httplib::Request& req);
    PeerReply startPlaylist(const httplib::Request& req);
    // The guide of the channel the request's "channelGridKey" names ("grid-<i>"), as the server's guide provider
    // answers it: half-hour programmes from an hour before now to five hours after it, each a Metadata entry whose
    // first Media holds its times (Unix seconds) and the channel; none while the guide is off.
    std::optional<PeerReply> grid(const httplib::Request& req) const;
    std::optional<PeerReply> channelThumb(const httplib::Request& req) const;

    // The names the foreign session carries, which no log of the client may show.
    static constexpr const char* kForeignUser = "Grandma Rose";
    static constexpr const char* kForeignPlayer = "Bedroom Shield";

    // Root reply with live TV on; DVR list {uuid, key, epgIdentifier}; `count` channels "ch-<i>" (identifier
    // "<i>.1"); the lineup of those channels with a thumb each ("/thumb/<i>.png") and grid key "grid-<i>".
    static std::string rootJson(bool liveTv = true);
    static std::string dvrsJson(const std::string& uuid, const std::string& key, const std::string& epgIdentifier);
    static std::string channelsJson(int count);
    static std::string lineupJson(int count);
    // The guide of channel "<channel>.1" as the guide provider answers it: `count` half-hour programmes from
    // `firstBegins` (Unix seconds), each a Metadata entry (an episode of a show) whose first Media holds its times,
    // the channel and whether it is on air at `now`.
    static constexpr long long kGuideSlotSeconds = 1800;
    static std::string gridJson(const std::string& channel, long long firstBegins, int count, long long now);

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
    bool _guide = false;
    std::string _channelThumb;
    std::string _sessionId;
    std::string _clientIdentifier;
};

}  // namespace korvid::peers
