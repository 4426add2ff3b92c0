#pragma once

#include "peer_server.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace korvid::peers {

struct PlaylistHostOptions {
    int entries = 0;  // generated playlist size, served when `playlist` is empty
    int groups = 1;
    std::string playlist;   // served as it is when not empty
    int guideChannels = 0;  // generated guide, served when `guide` is empty
    int guideProgrammes = 4;
    std::int64_t guideStartUnix = 1767225600;  // 2026-01-01T00:00:00Z
    std::string guide;
    std::string guideFile;  // served streamed from this file when not empty (large guides)

    bool operator==(const PlaylistHostOptions&) const = default;
};

// A stand-in web host of M3U playlists and XMLTV guides on 127.0.0.1:
//   /playlist.m3u   the playlist (fault key "playlist")
//   /guide.xml      the guide (fault key "guide")
//   any path given to setDocument (fault key: the path)
// Streams named in generated playlists point at <base>/stream/<n>.ts, which answers a few bytes (key "stream").
class PlaylistHost : public PeerServer {
public:
    explicit PlaylistHost(PlaylistHostOptions options = {});
    ~PlaylistHost() override;

    // Serves `body` at `path` (e.g. "/lists/other.m3u"). May be called while running.
    void setDocument(const std::string& path, std::string body, std::string contentType = "text/plain");

    std::string playlistUrl() const { return baseUrl() + "/playlist.m3u"; }
    std::string guideUrl() const { return baseUrl() + "/guide.xml"; }

private:
    PeerReply playlist();
    PeerReply guide();
    PeerReply document(const std::string& path);

    PlaylistHostOptions _options;
    std::mutex _docMutex;
    std::map<std::string, std::pair<std::string, std::string>> _documents;  // path -> body, content type
    std::string _playlist;  // generated on first request (under _docMutex)
    std::string _guide;
};

}  // namespace korvid::peers
