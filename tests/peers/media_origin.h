#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace korvid::web {
class GuardedServer;
}  // namespace korvid::web

namespace korvid::peers {

// A local media origin on 127.0.0.1 (ephemeral port) serving media that ffmpeg generates at test time:
//   /live.ts          an endless live MPEG-TS (encoded in real time while the client reads)
//   /movie.mp4        a 20 s MP4 served with byte ranges
//   /short.mp4        a 2 s MP4 (plays to its end quickly)
//   /hls/index.m3u8   an HLS playlist with 2 s segments (/hls/<segment>.ts)
//   /tracks.mkv       60 s with one video, two audio (eng, fra) and one subtitle (eng) track
//   /stall.ts         answers 200 with headers, then sends nothing until the origin stops
//   /missing.ts       404
//   /watch.html       a site's web player page (text/html), as community playlists link to
//   /full_hd.mp4      one minute of 1080p30 (only after generateFullHd())
//   /long.mp4         kLongMovieMs at a constant 800 kbit/s, about 18 MB: many cache chunks (only after
//                     generateLongMovie())
//   /hls_key/index.m3u8  the 20 s movie as HLS of 2 s segments encrypted with AES-128, its key at the relative
//                     address key.bin (only after generateEncryptedHls())
//   /colour/RRGGBB.ts an endless live MPEG-TS of one flat colour (hex RGB), kWidth × kHeight
//   /stall_after.ts   3 s of the test pattern as MPEG-TS, then nothing until the origin stops (a live source
//                     that hangs): the player stays open without its time moving
// The picture of every item is the test pattern: the left half kTestPatternLeft, the right half
// kTestPatternRight (RGB), each flat, so a pixel's colour tells which half it shows.
// Thread use: construct, start() and stop() from one thread; requests are served on the server's threads.
class MediaOrigin {
public:
    static constexpr unsigned kTestPatternLeft = 0xE04010;
    static constexpr unsigned kTestPatternRight = 0x1040E0;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr long long kLongMovieMs = 180'000;

    // The test pattern at size and rate as an ffmpeg lavfi filter ("color=...,drawbox=...").
    static std::string patternFilter(int width, int height, int rate);

    // Writes `seconds` of the test pattern with a tone as an MP4 (its index first) to `path`, for a stand-in of
    // another kind to serve; throws std::runtime_error when ffmpeg fails.
    static void writePatternMovie(const std::string& path, int seconds);

    // Generates the media into mediaDir (which must exist); throws std::runtime_error when ffmpeg fails.
    explicit MediaOrigin(std::string mediaDir);
    ~MediaOrigin();
    MediaOrigin(const MediaOrigin&) = delete;
    MediaOrigin& operator=(const MediaOrigin&) = delete;

    // Adds /full_hd.mp4 (slow: encodes 1,800 frames of 1080p).
    void generateFullHd();
    // Adds /long.mp4 (a few seconds: the small test pattern, padded to its bit rate).
    void generateLongMovie();
    // Adds /hls_key/ (fast: the movie's streams are copied, not encoded).
    void generateEncryptedHls();

    // Binds 127.0.0.1 on a free port and serves; returns "http://127.0.0.1:<port>".
    std::string start();
    // Releases stalled and live requests and joins the server. Safe to call twice.
    void stop();
    [[nodiscard]] std::string url(const std::string& path) const;
    // The text of /hls/index.m3u8 with its segments addressed on this origin, played `repeats` times over: a
    // playlist another server can serve. Call after start().
    [[nodiscard]] std::string hlsPlaylistWithAbsoluteSegments(int repeats = 1) const;
    // The User-Agent of the latest request for path; empty when none came.
    [[nodiscard]] std::string lastUserAgent(const std::string& path) const;
    // Every request for path so far, in order: its Range header (empty without) and User-Agent.
    struct SeenRequest {
        std::string range;
        std::string userAgent;
    };
    [[nodiscard]] std::vector<SeenRequest> requestsFor(const std::string& path) const;
    // How many requests for /stall_after.ts have arrived.
    [[nodiscard]] int stallAfterRequests() const;

private:
    void runFfmpeg(const std::string& arguments) const;
    // Makes the files of the ffmpeg steps (run in order, in one folder that holds subtitles.srt) once per machine
    // and copies them into the origin's folder.
    void generate(const std::vector<std::string>& steps);
    // Answers with the live MPEG-TS a fresh real-time encoder makes of source.
    void serveLive(const httplib::Request& req, httplib::Response& res, const std::string& source);
    [[nodiscard]] bool stopping() const;

    const std::string _dir;
    std::unique_ptr<web::GuardedServer> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;  // guards _stopped, _userAgents, _requests and _stallAfterRequests
    std::condition_variable _stoppedChanged;
    bool _stopped = false;
    std::map<std::string, std::string> _userAgents;
    std::map<std::string, std::vector<SeenRequest>> _requests;
    int _stallAfterRequests = 0;
};

}  // namespace korvid::peers
