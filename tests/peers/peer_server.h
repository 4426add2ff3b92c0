#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
}  // namespace httplib

namespace korvid::web {
class GuardedServer;
}  // namespace korvid::web

namespace korvid::peers {

// How a body goes out compressed.
enum class GzipMode {
    Off,      // plain bytes
    Encoded,  // gzip bytes with "Content-Encoding: gzip"
    Raw,      // gzip bytes without any Content-Encoding header (a .gz file served as it is)
};

// How one route misbehaves. Every default means "behave".
struct PeerFaults {
    int failTimes = 0;  // the first failTimes requests of the route answer failStatus, later ones succeed
    int failStatus = 500;
    int delayMs = 0;    // wait before answering (cut short when the server stops)
    int jitterMs = 0;   // and a further random wait of up to this, drawn per request
    bool hang = false;  // answer nothing until the server stops
    // Answer nothing while the route's faults still hold it: the reply goes out (as the faults then say) once
    // setFaults/clearFaults let it go, or 503 when the server stops first.
    bool held = false;
    std::optional<int> status;              // every request answers this status (with the normal body)
    std::optional<std::string> body;        // replaces the generated body
    std::string contentType;                // replaces the route's content type when not empty
    std::optional<std::size_t> truncateTo;  // body cut to this many bytes, with a matching Content-Length
    std::optional<std::size_t> dropAfter;   // full Content-Length announced, connection closed after these bytes
    GzipMode gzip = GzipMode::Off;
    bool etag = true;          // ETag header; a matching If-None-Match gets 304 without a body
    std::string cacheControl;  // Cache-Control header when not empty
    // The body repeats without end, with no length or entity tag (a live stream at a playlist's address),
    // until the client goes or the server stops; endlessPauseMs paces it between pieces.
    bool endless = false;
    int endlessPauseMs = 0;

    bool operator==(const PeerFaults&) const = default;
};

// One request as the server saw it.
struct PeerRequest {
    std::string method;
    std::string path;
    std::string target;  // path with the query string, as sent
    std::string faultKey;
    std::multimap<std::string, std::string> headers;
    int status = 0;                                    // the status answered (0 while a hung request is still open)
    std::multimap<std::string, std::string> params{};  // the query pairs, decoded

    // The first value of a header or query pair, "" when absent.
    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;

    bool operator==(const PeerRequest&) const = default;
};

// A body a route keeps for many requests (a large generated list): sent without a copy per request, with its
// entity tag made once.
struct StoredBody {
    explicit StoredBody(std::string text);
    std::string bytes;
    std::string etag;  // the tag of the plain bytes
};

// What a route answers before faults are applied.
struct PeerReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string location{};  // sent as the Location header when not empty (redirects)
    std::string bodyFile{};  // when not empty, the body is streamed from this file (large documents, never held whole)
    std::shared_ptr<const StoredBody> stored{};  // when set, the body (`body` is then unused)
};

// A local HTTP stand-in on a loopback address (127.0.0.1 unless told another of 127.0.0.0/8) and an ephemeral port,
// served from its own thread. Subclasses register
// routes in their constructor; tests then call start() and read requests() afterwards.
// Thread use: start()/stop()/setFaults()/requests() from the test's thread; handlers run on the server's
// threads; the fault table, counters and the request log are guarded by one mutex.
class PeerServer {
public:
    // The key under which a request's faults are looked up (a path, an Xtream action, ...).
    using KeyFunction = std::function<std::string(const httplib::Request&)>;
    using Handler = std::function<PeerReply(const httplib::Request&)>;

    PeerServer();
    virtual ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Binds `host` (a loopback address: 127.x.y.z) on a free port, starts serving and returns the base address
    // "http://<host>:<port>". Throws std::runtime_error for another host or when binding fails.
    std::string start(const std::string& host = "127.0.0.1");
    // Releases hung and delayed requests and joins the server thread. Safe to call twice.
    void stop();

    std::string baseUrl() const;
    int port() const { return _port; }

    // Faults for requests whose key is `key`; setDefaultFaults covers keys without their own entry.
    void setFaults(const std::string& key, PeerFaults faults);
    void setDefaultFaults(PeerFaults faults);
    void clearFaults();

    std::vector<PeerRequest> requests() const;
    // Requests whose fault key equals `key`.
    std::size_t countRequests(const std::string& key) const;
    void clearRequests();
    // Endless bodies being sent now: a client that stops its download ends its own.
    int endlessBodiesOpen() const;

protected:
    // Registers a GET route (regular expression over the path). Call before start().
    void route(const std::string& pathPattern, Handler handler);
    // The same for POST.
    void postRoute(const std::string& pathPattern, Handler handler);
    void setKeyFunction(KeyFunction keyOf) { _keyOf = std::move(keyOf); }

private:
    void serve(const httplib::Request& req, void* res, const Handler& handler);
    void sendEndless(std::string body, const std::string& contentType, int pauseMs, void* res);
    // Waits up to ms (forever when ms < 0) or until stop(); true when the server is stopping.
    bool waitOrStopped(int ms);

    std::unique_ptr<web::GuardedServer> _server;
    std::thread _thread;
    std::string _host = "127.0.0.1";
    int _port = 0;
    KeyFunction _keyOf;

    mutable std::mutex _mutex;
    std::condition_variable _stopping;  // stop(), and a change of faults that may let a held request go
    bool _stopped = false;
    std::map<std::string, PeerFaults> _faults;
    PeerFaults _defaultFaults;
    std::map<std::string, int> _seen;  // requests per fault key, for failTimes
    std::vector<PeerRequest> _log;
    int _endlessOpen = 0;
};

// gzip of the bytes (level 6); used by the peers to send compressed variants.
std::string gzipBytes(const std::string& plain);

}  // namespace korvid::peers
