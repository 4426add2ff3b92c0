#pragma once

#include "peer_server.h"
#include "plex_live_tv_routes.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace korvid::peers {

// The Plex account service: PIN sign-in, home users and the account's resource list, in the reply shapes the
// client reads. A PIN is linked by the test (linkPin), as a user does on the service's link page.
class PlexAccountService : public PeerServer {
public:
    PlexAccountService();

    // The reply of POST /api/v2/pins (JSON text); by default a PIN with id 4711, code "abcd2345" and 900 s to live.
    void setPinReply(std::string json);
    // From now on, polling the PIN answers this token.
    void linkPin(std::string token);
    // The reply of a GET path (home users, resources, or one PIN's poll in place of the linking state), JSON text.
    void setReply(const std::string& path, std::string json);

private:
    mutable std::mutex _stateMutex;
    std::string _pinReply;
    std::optional<std::string> _linkedToken;
    std::map<std::string, std::string> _replies;
};

// A Plex media server: fixed JSON replies per path, generated library sections and children paged by
// X-Plex-Container-Start/Size, "/identity", and the scrobble and timeline reports.
class PlexMediaServer : public PeerServer {
public:
    explicit PlexMediaServer(std::string machineIdentifier = "server-1");

    void setReply(const std::string& path, std::string json);
    // "/library/sections/<key>/all" answers `count` movies, paged.
    void setSectionItems(const std::string& sectionKey, int count);
    // "/library/metadata/<ratingKey>/children" answers `count` episodes, paged.
    void setChildren(const std::string& ratingKey, int count);
    // Live TV on with one DVR (uuid "dvr-1", key "1", the guide provider `epgIdentifier`) of `count` generated
    // channels with their lineup (PlexLiveTvRoutes).
    void serveLiveChannels(const std::string& epgIdentifier, int count);
    // Tune, session polls, decision, the transcoder's playlist and recording ("/livetv/.../setRecording" answers
    // 200 unless faulted).
    PlexLiveTvRoutes& liveTv() { return _liveTv; }

private:
    std::string page(const std::string& kind, const std::string& parent, int count, int start, int size) const;

    const std::string _machineIdentifier;
    mutable std::mutex _stateMutex;
    std::map<std::string, std::string> _replies;
    std::map<std::string, int> _sectionItems;
    std::map<std::string, int> _children;
    PlexLiveTvRoutes _liveTv;
};

}  // namespace korvid::peers
