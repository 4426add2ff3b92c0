#pragma once

#include "peer_server.h"
#include "plex_live_tv_routes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvid::peers {

// The Plex account service: PIN sign-in, home users and the account's resource list, in the reply shapes the
// client reads. A PIN is linked by the test (linkPin), as a user does on the service's link page.
class PlexAccountService : public PeerServer {
public:
    static constexpr long long kPinId = 4711;
    static constexpr const char* kPinCode = "W7QZ";
    static constexpr long long kPinLifetimeSeconds = 900;

    PlexAccountService();
    ~PlexAccountService() override;

    // A PIN as the service makes one for a client asking with strong=false: id 4711, the four-character code "W7QZ",
    // the location it sees, the seconds left of its 900 in "expiresIn", and "createdAt" and "expiresAt" on the
    // service's own clock. Its polls answer the same, with the token once linked.
    // The service's clock runs `offset` ahead of the machine's (behind when negative).
    void setClockOffset(std::chrono::seconds offset);
    // Replaces the PIN reply of POST /api/v2/pins with a fixed JSON text.
    void setPinReply(std::string json);
    // From now on, polling the PIN answers this token.
    void linkPin(std::string token);
    // The reply of a GET path (home users, resources, or one PIN's poll in place of the linking state), JSON text.
    void setReply(const std::string& path, std::string json);
    // While held, the resource list is answered only once released (or after 30 s, or when the service stops): a
    // test can act for certain before a client has the account's servers.
    void holdResources(bool held);

private:
    using Json = nlohmann::ordered_json;
    // The PIN's reply as the service sends it at creation and at each poll. Under _stateMutex.
    Json pinReply(long long id) const;
    // An instant on the service's clock, ISO 8601 in UTC to the second.
    std::string serviceTime(std::chrono::system_clock::time_point at) const;

    mutable std::mutex _stateMutex;
    std::condition_variable _released;
    bool _resourcesHeld = false;
    std::optional<std::string> _pinReply;
    std::chrono::system_clock::time_point _pinCreated = std::chrono::system_clock::now();
    std::string _pinClient;
    std::chrono::seconds _clockOffset{0};
    std::optional<std::string> _linkedToken;
    std::map<std::string, std::string> _replies;
};

// A show of one season in a library section, as a media server describes it: the show, its season and its
// episodes, each episode with one part.
struct PlexShow {
    std::string sectionKey = "2";
    std::string ratingKey = "300";
    std::string title = "Show";
    std::string seasonKey = "310";
    int season = 1;
    std::vector<std::string> episodeKeys{"311", "312", "313"};  // episode n is episodeKeys[n - 1]
    long long durationMs = 60000;
};

// A film of a movie section: listed with its poster, its details with one part (the part file of the server).
struct PlexMovie {
    std::string ratingKey;
    std::string title;
    long long durationMs = 60000;
};

// One timeline report as the media server received it.
struct PlexTimelineReport {
    std::string state;  // "buffering", "playing", "paused", "stopped"
    std::string ratingKey;
    long long timeMs = -1;  // the position reported; -1 when it did not read as a number
    std::chrono::steady_clock::time_point arrived;
};

// A Plex media server: fixed JSON replies per path, generated library sections and children paged by
// X-Plex-Container-Start/Size, shows with their seasons and episodes, the episodes' parts from one media file with
// byte ranges, "/identity", and the scrobble and timeline reports (the timeline reports also kept in order).
class PlexMediaServer : public PeerServer {
public:
    explicit PlexMediaServer(std::string machineIdentifier = "server-1");
    // Stops serving before the replies and records the handlers use go away.
    ~PlexMediaServer() override;

    void setReply(const std::string& path, std::string json);
    // "/library/sections/<key>/all" answers `count` movies, paged.
    void setSectionItems(const std::string& sectionKey, int count);
    // "/library/metadata/<ratingKey>/children" answers `count` episodes, paged.
    void setChildren(const std::string& ratingKey, int count);
    // What the searches answer, whatever the query (a JSON array of Metadata entries): "/hubs/search" in one hub
    // per type, at most `limit`; "/search" one page (X-Plex-Container-Start/Size) with the total in `totalSize`. A
    // reply set for either path with setReply answers instead.
    void setSearchItems(std::string metadataJson);
    // "/library/metadata/<key>" of the show, its season and each episode, and the children of the show (the season)
    // and of the season (the episodes). Episode n's part is partPath(episodeKeys[n - 1]).
    void setShow(const PlexShow& show);
    // "/library/sections/<sectionKey>/all" lists `movies` (one page) with their posters, "/library/metadata/<key>"
    // answers each one's details with its part partPath(key), and posterPath(key) answers `posterPng`.
    void setMovies(const std::string& sectionKey, const std::vector<PlexMovie>& movies, std::string posterPng);
    // The summary the movie `ratingKey` of a later setMovies carries; as on a real server, a movie without one
    // leaves the attribute out ("" given here sends it empty).
    void setSummary(const std::string& ratingKey, std::string summary);
    static std::string posterPath(const std::string& ratingKey);
    // Every "/library/parts/..." address answers this file (media made by the test), with byte ranges.
    void setPartFile(std::string path);
    // The part address of an episode of a show set by setShow.
    static std::string partPath(const std::string& episodeKey);
    std::vector<PlexTimelineReport> timelineReports() const;
    // Live TV on with one DVR (uuid "dvr-1", key "1", the guide provider `epgIdentifier`) of `count` generated
    // channels with their lineup and their guide (PlexLiveTvRoutes); liveTv().setGuide(false) makes it a server
    // without a guide.
    void serveLiveChannels(const std::string& epgIdentifier, int count);
    // Tune, session polls, decision, the transcoder's playlist and recording ("/livetv/.../setRecording" answers
    // 200 unless faulted).
    PlexLiveTvRoutes& liveTv() { return _liveTv; }

private:
    std::string page(const std::string& kind, const std::string& parent, int count, int start, int size) const;
    std::string hubs(int limit) const;
    std::string searchPage(int start, int size) const;

    const std::string _machineIdentifier;
    mutable std::mutex _stateMutex;
    std::map<std::string, std::string> _replies;
    std::map<std::string, int> _sectionItems;
    std::map<std::string, int> _children;
    std::string _searchItems = "[]";
    std::string _partFile;
    std::string _posterPng;
    std::map<std::string, std::string> _summaries;
    std::vector<PlexTimelineReport> _timeline;
    PlexLiveTvRoutes _liveTv;
};

}  // namespace korvid::peers
