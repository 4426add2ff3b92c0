/*
 * Serves configured resources on loopback and records what clients asked for. One handler on the
 * server's pool takes every path: it counts itself in flight, waits while held or delayed, copies
 * the resource under the mutex, builds the reply without it, and locks again to log the result.
 * Call start() before url(), which needs the port. A stopped origin stays stopped, as nothing
 * resets that flag.
 */
#include "http_origin.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace korvid::peers {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
// Enough workers that concurrency limits of the client, not of the origin, decide how many requests overlap.
constexpr std::size_t kWorkers = 32;

}  // namespace

std::string OriginRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        // Header names compare without regard to case, as HTTP requires. The size check must come
        // first, because std::equal reads as many characters of the name as the key has.
        const bool same =
            key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
        if (same)
            return value;
    }
    return {};
}

HttpOrigin::HttpOrigin() : _server(std::make_unique<httplib::Server>())
{
    // The server takes ownership of the pool returned here.
    _server->new_task_queue = [] {
        return new httplib::ThreadPool(kWorkers);
    };
    // One request per connection: stopping then never waits for idle keep-alive connections of the client.
    _server->set_keep_alive_max_count(1);
    _server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        OriginRequest seen{req.path, req.target, {req.headers.begin(), req.headers.end()}, req.remote_port, 0};
        OriginResource resource;
        bool known = false;
        {
            std::unique_lock lock(_mutex);
            _connections.insert(req.remote_port);
            _maxInFlight = std::max(_maxInFlight, ++_inFlight);
            // Waiting gives up the mutex, so other requests and the test thread go on. The request
            // is already counted, which lets a test see it in flight while held. The resource is
            // looked up only afterwards, so a set() made during the hold applies to it.
            _wake.wait(lock, [this] { return !_holding || _stopped; });
            if (auto it = _resources.find(req.path); it != _resources.end()) {
                resource = it->second;
                known = true;
            }
            if (resource.delayMs > 0) {
                // Only stopping ends this wait early; release() also wakes it, but the predicate
                // sends it back to wait out its delay.
                _wake.wait_for(lock, std::chrono::milliseconds(resource.delayMs), [this] { return _stopped; });
            }
        }
        if (!known) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        } else if (!resource.etag.empty() && seen.header("If-None-Match") == resource.etag) {
            // The check for an empty ETag matters: a request without If-None-Match yields an empty
            // string, which would otherwise match. The comparison is of exact text, one tag only.
            res.status = 304;
            res.set_header("ETag", resource.etag);
            if (!resource.cacheControl.empty())
                res.set_header("Cache-Control", resource.cacheControl);
        } else {
            res.status = resource.status;
            if (!resource.etag.empty())
                res.set_header("ETag", resource.etag);
            if (!resource.cacheControl.empty())
                res.set_header("Cache-Control", resource.cacheControl);
            if (!resource.expires.empty())
                res.set_header("Expires", resource.expires);
            std::string body = resource.body;
            if (resource.gzip != GzipMode::Off)
                body = gzipBytes(body);
            // Compressing and labelling are separate: Encoded does both, another mode besides Off
            // compresses without the header, and claimGzip adds the header to whatever body there
            // is.
            if (resource.gzip == GzipMode::Encoded || resource.claimGzip)
                res.set_header("Content-Encoding", "gzip");
            res.set_content(body, resource.contentType);
        }
        std::lock_guard lock(_mutex);
        --_inFlight;
        seen.status = res.status;
        if (res.status >= 200 && res.status < 300 && !res.body.empty())
            ++_bodies[req.path];
        // Logged at the end, so the log is in order of finishing, and a request still held is not
        // in it yet.
        _log.push_back(std::move(seen));
    });
}

HttpOrigin::~HttpOrigin()
{
    stop();
}

std::string HttpOrigin::start()
{
    _port = _server->bind_to_any_port(kLoopback);
    if (_port <= 0)
        throw std::runtime_error("http origin: cannot bind 127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Returning only once the server runs means a stop() straight after start() does not race the
    // thread that is about to listen.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return url("");
}

void HttpOrigin::stop()
{
    {
        // The flag is set under the mutex so that no handler misses it between testing and
        // sleeping. The lock ends before the join, since handlers need it to finish.
        std::lock_guard lock(_mutex);
        if (_stopped)
            return;
        _stopped = true;
    }
    // Sleeping handlers must wake first, or the join would wait for them.
    _wake.notify_all();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

std::string HttpOrigin::url(const std::string& pathAndQuery) const
{
    return "http://" + std::string(kLoopback) + ":" + std::to_string(_port) + pathAndQuery;
}

void HttpOrigin::set(const std::string& path, OriginResource resource)
{
    std::lock_guard lock(_mutex);
    _resources[path] = std::move(resource);
}

void HttpOrigin::hold()
{
    std::lock_guard lock(_mutex);
    _holding = true;
}

void HttpOrigin::release()
{
    {
        std::lock_guard lock(_mutex);
        _holding = false;
    }
    _wake.notify_all();
}

std::vector<OriginRequest> HttpOrigin::requests() const
{
    std::lock_guard lock(_mutex);
    return _log;
}

std::size_t HttpOrigin::countRequests(const std::string& path) const
{
    std::lock_guard lock(_mutex);
    return static_cast<std::size_t>(
        std::count_if(_log.begin(), _log.end(), [&](const OriginRequest& r) { return r.path == path; }));
}

std::size_t HttpOrigin::bodiesSent(const std::string& path) const
{
    std::lock_guard lock(_mutex);
    const auto it = _bodies.find(path);
    // A lookup by find leaves the map unchanged, so asking about an unserved path adds no entry.
    return it == _bodies.end() ? 0 : it->second;
}

int HttpOrigin::inFlight() const
{
    std::lock_guard lock(_mutex);
    return _inFlight;
}

int HttpOrigin::maxInFlight() const
{
    std::lock_guard lock(_mutex);
    return _maxInFlight;
}

std::size_t HttpOrigin::connectionCount() const
{
    std::lock_guard lock(_mutex);
    return _connections.size();
}

}  // namespace korvid::peers
