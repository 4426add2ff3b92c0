#include "peer_server.h"

#include "tests/peers/stand_in_server.h"

#include "app/web_server/guarded_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>

namespace korvid::peers {

namespace {

constexpr char kLoopbackPrefix[] = "127.";

std::string etagOf(const std::string& body, GzipMode gzip)
{
    char text[40];
    std::snprintf(text, sizeof text, "\"%016zx-%d\"", std::hash<std::string>{}(body), static_cast<int>(gzip));
    return text;
}

// Bodies held in memory go out in pieces of this size: few enough system calls to serve at loopback speed.
constexpr std::size_t kSendPiece = std::size_t{1} << 20;
// An endless body goes out in pieces of at least this size.
constexpr std::size_t kEndlessPiece = std::size_t{64} << 10;

// A file's answer to the byte ranges asked for, as file servers give it: one range gets 206 (cut at the file's last
// byte), one starting past the end 416; no range, several ranges or a failing reply keep `status` and the whole
// file. Leaves in `req` only the range the library is to apply.
int rangedStatus(httplib::Request& req, std::size_t size, int status)
{
    if (status != 200 || req.ranges.size() != 1) {
        req.ranges.clear();
        return status;
    }
    auto& [first, last] = req.ranges.front();
    const auto total = static_cast<ssize_t>(size);
    const bool suffix = first < 0;
    if (suffix ? last <= 0 || total == 0 : first >= total) {
        req.ranges.clear();
        return 416;
    }
    if (suffix)
        last = std::min(last, total);  // a suffix longer than the file is the whole file
    else if (last < 0 || last >= total)
        last = total - 1;
    return 206;
}

// A wait of 0 to `most` ms, drawn for each request (handlers run on several server threads).
int randomWait(int most)
{
    static std::mutex drawing;
    static std::mt19937 draws(std::random_device{}());
    std::lock_guard lock(drawing);
    return std::uniform_int_distribution<int>(0, most)(draws);
}

}  // namespace

std::string PeerRequest::header(const std::string& name) const
{
    // Header names compare without case, as HTTP has them.
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(a) == std::tolower(b);
            })) {
            return value;
        }
    }
    return {};
}

std::string PeerRequest::param(const std::string& name) const
{
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

StoredBody::StoredBody(std::string text) : bytes(std::move(text)), etag(etagOf(bytes, GzipMode::Off)) {}

std::string gzipBytes(const std::string& plain)
{
    z_stream stream{};
    // 15 + 16: zlib window with gzip framing.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, plain.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    out.resize(written);
    return out;
}

PeerServer::PeerServer() : _server(makeStandInServer())
{
    _keyOf = [](const httplib::Request& req) {
        return req.path;
    };
}

PeerServer::~PeerServer()
{
    stop();
}

std::string PeerServer::start(const std::string& host)
{
    // Tests never reach past the loopback network.
    if (host.rfind(kLoopbackPrefix, 0) != 0) {
        throw std::runtime_error("peer server: " + host + " is not a loopback address");
    }
    _host = host;
    _port = _server->bindTo(_host, 0);
    if (_port <= 0) {
        throw std::runtime_error("peer server: cannot bind " + _host);
    }
    auto listenEnded = std::make_shared<std::atomic<bool>>(false);
    _thread = std::thread([this, listenEnded] {
        _server->listen_after_bind();
        *listenEnded = true;
    });
    // A stop() that comes before the server loop runs would be lost and leave the thread listening for ever.
    while (!_server->is_running() && !*listenEnded) {
        std::this_thread::yield();
    }
    return baseUrl();
}

void PeerServer::stop()
{
    {
        std::lock_guard lock(_mutex);
        if (_stopped) {
            return;
        }
        _stopped = true;
    }
    _stopping.notify_all();
    _server->stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

std::string PeerServer::baseUrl() const
{
    return "http://" + _host + ":" + std::to_string(_port);
}

void PeerServer::setFaults(const std::string& key, PeerFaults faults)
{
    {
        std::lock_guard lock(_mutex);
        _faults[key] = std::move(faults);
    }
    _stopping.notify_all();  // held requests look again
}

void PeerServer::setDefaultFaults(PeerFaults faults)
{
    {
        std::lock_guard lock(_mutex);
        _defaultFaults = std::move(faults);
    }
    _stopping.notify_all();
}

void PeerServer::clearFaults()
{
    {
        std::lock_guard lock(_mutex);
        _faults.clear();
        _defaultFaults = {};
        _seen.clear();
    }
    _stopping.notify_all();
}

std::vector<PeerRequest> PeerServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _log;
}

std::size_t PeerServer::countRequests(const std::string& key) const
{
    std::lock_guard lock(_mutex);
    std::size_t count = 0;
    for (const auto& request : _log) {
        count += request.faultKey == key ? 1 : 0;
    }
    return count;
}

void PeerServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _log.clear();
}

int PeerServer::endlessBodiesOpen() const
{
    std::lock_guard lock(_mutex);
    return _endlessOpen;
}

void PeerServer::sendEndless(std::string body, const std::string& contentType, int pauseMs, void* response)
{
    auto& res = *static_cast<httplib::Response*>(response);
    auto piece = std::make_shared<std::string>(body.empty() ? std::string("#") : std::move(body));
    while (piece->size() < kEndlessPiece) {
        piece->append(*piece);
    }
    {
        std::lock_guard lock(_mutex);
        ++_endlessOpen;
    }
    // Without a length and without chunks (each chunk's small framing writes would wait on delayed
    // acknowledgements): the bytes as they stand, up to the connection's end, as a stream server sends them.
    res.set_content_provider(
        contentType,
        [this, piece, pauseMs](std::size_t, httplib::DataSink& sink) {
            return sink.write(piece->data(), piece->size()) && !waitOrStopped(pauseMs);
        },
        [this](bool) {
            std::lock_guard lock(_mutex);
            --_endlessOpen;
        });
}

void PeerServer::route(const std::string& pathPattern, Handler handler)
{
    _server->Get(pathPattern, [this, handler = std::move(handler)](
                                  const httplib::Request& req, httplib::Response& res) { serve(req, &res, handler); });
}

void PeerServer::postRoute(const std::string& pathPattern, Handler handler)
{
    _server->Post(pathPattern, [this, handler = std::move(handler)](
                                   const httplib::Request& req, httplib::Response& res) { serve(req, &res, handler); });
}

bool PeerServer::waitOrStopped(int ms)
{
    std::unique_lock lock(_mutex);
    if (ms < 0) {
        _stopping.wait(lock, [this] { return _stopped; });
    } else {
        _stopping.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stopped; });
    }
    return _stopped;
}

// Runs on a server thread.
void PeerServer::serve(const httplib::Request& req, void* response, const Handler& handler)
{
    auto& res = *static_cast<httplib::Response*>(response);
    const std::string key = _keyOf(req);
    PeerFaults faults;
    int seen = 0;
    std::size_t logIndex = 0;
    {
        std::lock_guard lock(_mutex);
        const auto found = _faults.find(key);
        faults = found != _faults.end() ? found->second : _defaultFaults;
        seen = ++_seen[key];
        PeerRequest entry{req.method, req.path, req.target, key, {}, 0};
        for (const auto& [name, value] : req.headers) {
            entry.headers.emplace(name, value);
        }
        for (const auto& [name, value] : req.params) {
            entry.params.emplace(name, value);
        }
        _log.push_back(std::move(entry));
        logIndex = _log.size() - 1;
    }
    const auto answered = [&](int status) {
        std::lock_guard lock(_mutex);
        if (logIndex < _log.size()) {
            _log[logIndex].status = status;
        }
        res.status = status;
    };

    if (faults.hang) {
        waitOrStopped(-1);
        answered(503);
        return;
    }
    if (faults.held) {
        std::unique_lock lock(_mutex);
        const auto current = [&] {
            const auto found = _faults.find(key);
            return found != _faults.end() ? found->second : _defaultFaults;
        };
        _stopping.wait(lock, [&] { return _stopped || !current().held; });
        const bool stopped = _stopped;
        faults = current();
        lock.unlock();
        if (stopped) {
            answered(503);
            return;
        }
    }
    const int delayMs = faults.delayMs + (faults.jitterMs > 0 ? randomWait(faults.jitterMs) : 0);
    if (delayMs > 0 && waitOrStopped(delayMs)) {
        answered(503);
        return;
    }
    if (seen <= faults.failTimes) {
        res.set_content("fault " + std::to_string(seen), "text/plain");
        answered(faults.failStatus);
        return;
    }

    PeerReply reply = handler(req);
    // Faults that change the body work on a copy of a stored one.
    if (reply.stored && (faults.body || faults.truncateTo || faults.gzip != GzipMode::Off || faults.endless)) {
        reply.body = reply.stored->bytes;
        reply.stored.reset();
    }
    if (faults.body) {
        reply.body = *faults.body;
    }
    if (!faults.contentType.empty()) {
        reply.contentType = faults.contentType;
    }
    if (faults.status) {
        reply.status = *faults.status;
    }
    if (faults.truncateTo && *faults.truncateTo < reply.body.size()) {
        reply.body.resize(*faults.truncateTo);
    }
    if (faults.endless) {
        answered(reply.status);
        sendEndless(std::move(reply.body), reply.contentType, faults.endlessPauseMs, &res);
        return;
    }
    if (faults.etag && reply.status == 200) {
        const std::string tag = reply.stored ? reply.stored->etag : etagOf(reply.body, faults.gzip);
        res.set_header("ETag", tag);
        if (req.get_header_value("If-None-Match") == tag) {
            answered(304);
            return;
        }
    }
    if (!faults.cacheControl.empty()) {
        res.set_header("Cache-Control", faults.cacheControl);
    }
    if (faults.gzip != GzipMode::Off) {
        reply.body = gzipBytes(reply.body);
        if (faults.gzip == GzipMode::Encoded) {
            res.set_header("Content-Encoding", "gzip");
        }
    }
    if (!reply.location.empty()) {
        res.set_header("Location", reply.location);
    }
    if (!reply.bodyFile.empty()) {
        auto file = std::make_shared<std::ifstream>(reply.bodyFile, std::ios::binary);
        file->seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, file->tellg()));
        res.set_header("Accept-Ranges", "bytes");
        // The library cuts the body to the range left in the request and writes its Content-Range.
        answered(rangedStatus(const_cast<httplib::Request&>(req), size, reply.status));
        if (res.status == 416) {
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        res.set_content_provider(
            size, reply.contentType, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::string block(std::min(length, std::size_t{1} << 16), '\0');
                file->seekg(static_cast<std::streamoff>(offset));
                file->read(block.data(), static_cast<std::streamsize>(block.size()));
                return file->gcount() > 0 && sink.write(block.data(), static_cast<std::size_t>(file->gcount()));
            });
        return;
    }
    answered(reply.status);
    const std::shared_ptr<const std::string> body =
        reply.stored ? std::shared_ptr<const std::string>(reply.stored, &reply.stored->bytes)
                     : std::make_shared<const std::string>(std::move(reply.body));
    if (body->empty()) {
        res.set_content(std::string(), reply.contentType);
        return;
    }
    // A sized content provider: the library then sends the bytes exactly as given (it compresses only bodies set
    // whole or chunked), and dropAfter can cut the connection part-way.
    const std::size_t limit = faults.dropAfter ? std::min(*faults.dropAfter, body->size()) : body->size();
    const bool drop = faults.dropAfter.has_value() && *faults.dropAfter < body->size();
    res.set_content_provider(body->size(), reply.contentType,
                             [body, limit, drop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset >= limit) {
                                     return !drop;
                                 }
                                 const std::size_t n = std::min({length, limit - offset, kSendPiece});
                                 return sink.write(body->data() + offset, n);
                             });
}

}  // namespace korvid::peers
