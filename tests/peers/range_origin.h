#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvid::web {
class GuardedServer;
}  // namespace korvid::web

namespace korvid::peers {

// The bytes of a generated file: every 8-byte word holds its own offset (little-endian), so any slice tells
// where it came from and a shifted byte is caught at once.
std::string offsetPattern(std::int64_t start, std::int64_t length);

// A VOD origin on a loopback address (127.0.0.1 unless told) that serves files made of offsetPattern bytes with
// byte ranges, and misbehaves on demand. Every path /<anything>.mp4 is a file of the configured size; /redirect/<x>
// answers 302 to the location set by redirectTo; a path given a document (playlists, segments, keys) answers it
// whole.
// Thread use: configure from the test's thread; handlers run on the server's threads; one mutex guards all.
class RangeOrigin {
public:
    struct Switches {
        bool ignoreRange = false;       // 200 with the whole file, whatever the Range
        bool hideTotal = false;         // "bytes s-e/*"
        bool suffixTellsTotal = false;  // with hideTotal: a suffix range ("bytes=-n") still states the total
        int failStatus = 0;             // every request answers this status (0: none)
        int failTimes = -1;             // with failStatus: only the first n requests fail (-1: all)
        std::int64_t resetAfter = -1;   // the first reply past this many bytes closes the connection mid-body
        int resets = 0;                 // how many replies reset that way
        bool stall = false;             // send headers, then nothing until released
        std::int64_t stallFrom = -1;    // replies to ranges starting here or later send stallAfter bytes, then stall
        std::int64_t stallAfter = 0;
    };
    struct Request {
        std::string path;
        std::string target;
        std::string range;
        std::multimap<std::string, std::string> headers;
        int status = 0;
    };

    // A whole resource at one path: its status, body and headers (Content-Encoding, say).
    struct Document {
        Document(std::string text = {}, std::string type = "application/octet-stream", int code = 200,
                 std::multimap<std::string, std::string> extra = {})
            : body(std::move(text)), contentType(std::move(type)), status(code), headers(std::move(extra))
        {
        }
        std::string body;
        std::string contentType;
        int status;
        std::multimap<std::string, std::string> headers;
    };

    explicit RangeOrigin(std::int64_t fileSize, std::string host = "127.0.0.1");
    ~RangeOrigin();
    RangeOrigin(const RangeOrigin&) = delete;
    RangeOrigin& operator=(const RangeOrigin&) = delete;

    std::string start();  // "http://<host>:<port>"; throws when binding fails
    void stop();
    [[nodiscard]] std::string url(const std::string& pathAndQuery) const;

    void setSwitches(Switches switches);
    void setDocument(const std::string& path, Document document);
    void redirectTo(std::string location);
    void releaseStalls();

    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] int peakConnections() const;
    void clearRequests();

private:
    std::unique_ptr<web::GuardedServer> _server;
    std::thread _thread;
    std::string _host;
    int _port = 0;
    const std::int64_t _size;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    Switches _switches;
    std::string _redirect;
    bool _stopped = false;
    bool _stallsReleased = false;
    int _served = 0;
    int _resetsDone = 0;
    int _open = 0;
    int _peak = 0;
    std::vector<Request> _log;
    std::map<std::string, Document> _documents;
};

}  // namespace korvid::peers
