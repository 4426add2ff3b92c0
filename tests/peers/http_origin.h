#pragma once

#include "peer_server.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace korvid::peers {

// What the origin answers for one path. Every default means "a plain 200 with no caching headers".
struct OriginResource {
    int status = 200;
    std::string body;
    // Not a text type on purpose: the server library gzips text replies by itself for clients that accept gzip.
    std::string contentType = "application/octet-stream";
    std::string etag;          // ETag header when set; a request whose If-None-Match matches gets 304, no body
    std::string cacheControl;  // Cache-Control header when set
    std::string expires;       // Expires header when set (sent verbatim, so malformed dates can be tested)
    GzipMode gzip = GzipMode::Off;
    bool claimGzip = false;  // "Content-Encoding: gzip" on a body that is not compressed (a lying server)
    int delayMs = 0;         // wait before answering (cut short when the origin stops)

    // A 200 with the body; the with... calls change one field of a copy.
    static OriginResource text(std::string body)
    {
        OriginResource out;
        out.body = std::move(body);
        return out;
    }
    OriginResource withStatus(int value) const { return with(&OriginResource::status, value); }
    OriginResource withContentType(std::string value) const
    {
        return with(&OriginResource::contentType, std::move(value));
    }
    OriginResource withEtag(std::string value) const { return with(&OriginResource::etag, std::move(value)); }
    OriginResource withCacheControl(std::string value) const
    {
        return with(&OriginResource::cacheControl, std::move(value));
    }
    OriginResource withExpires(std::string value) const { return with(&OriginResource::expires, std::move(value)); }
    OriginResource withGzip(GzipMode value) const { return with(&OriginResource::gzip, value); }
    OriginResource withClaimedGzip() const { return with(&OriginResource::claimGzip, true); }
    OriginResource withDelayMs(int value) const { return with(&OriginResource::delayMs, value); }

    bool operator==(const OriginResource&) const = default;

private:
    template <typename T>
    OriginResource with(T OriginResource::*field, T value) const
    {
        OriginResource copy = *this;
        copy.*field = std::move(value);
        return copy;
    }
};

struct OriginRequest {
    std::string path;
    std::string target;  // path with the query string
    std::multimap<std::string, std::string> headers;
    int remotePort = 0;  // tells connections apart
    int status = 0;      // what was answered

    std::string header(const std::string& name) const;
    bool operator==(const OriginRequest&) const = default;
};

// A generic HTTP origin on 127.0.0.1 and an ephemeral port for cache tests: records every request, answers ETag
// revalidations with 304, sends caching and gzip headers as told, can be slow, and counts concurrent requests.
// Thread use: the test thread configures and reads it; handlers run on the server's pool; one mutex guards all.
class HttpOrigin {
public:
    HttpOrigin();
    ~HttpOrigin();
    HttpOrigin(const HttpOrigin&) = delete;
    HttpOrigin& operator=(const HttpOrigin&) = delete;

    // Binds and serves; returns "http://127.0.0.1:<port>". Throws std::runtime_error when binding fails.
    std::string start();
    void stop();  // releases held and delayed requests; safe to call twice

    std::string url(const std::string& pathAndQuery) const;
    void set(const std::string& path, OriginResource resource);  // unknown paths answer 404

    // While holding, every request waits (counted as in flight) until release() or stop().
    void hold();
    void release();

    std::vector<OriginRequest> requests() const;
    std::size_t countRequests(const std::string& path) const;
    std::size_t bodiesSent(const std::string& path) const;  // 2xx answers that carried a body
    int inFlight() const;
    int maxInFlight() const;
    std::size_t connectionCount() const;  // distinct client connections seen

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopped = false;
    bool _holding = false;
    std::map<std::string, OriginResource> _resources;
    std::vector<OriginRequest> _log;
    std::map<std::string, std::size_t> _bodies;
    std::set<int> _connections;
    int _inFlight = 0;
    int _maxInFlight = 0;
};

}  // namespace korvid::peers
