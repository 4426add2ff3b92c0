/*
 * Serves one file of a given size whose bytes are computed from their offsets, so a test can check
 * a downloaded range without a stored copy. start() binds a port and runs the server on its own
 * thread. A request is logged and then redirected, refused, answered from a stored document, or
 * given the file or a slice of it. Switches copied at the start of a request decide its failures,
 * resets and stalls. The log, counters and flags share _mutex, and stop() wakes stalled replies
 * before it stops the server and joins the thread.
 */
#include "range_origin.h"

#include "tests/peers/stand_in_server.h"

#include "app/web_server/guarded_server.h"

#include <httplib.h>

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace korvid::peers {

// Each aligned block of 8 bytes holds its own start offset, lowest byte first. At offset 257 the
// word is 256 and the shift is 8 bits, giving 1, while offsets 256 and 258 give 0. A byte depends
// only on its offset, so a range may start inside a block. The length must not be negative.
std::string offsetPattern(std::int64_t start, std::int64_t length)
{
    std::string out(static_cast<std::size_t>(length), '\0');
    for (std::int64_t i = 0; i < length; ++i) {
        const std::int64_t offset = start + i;
        const std::int64_t word = offset - offset % 8;
        out[static_cast<std::size_t>(i)] = static_cast<char>((word >> (8 * (offset % 8))) & 0xFF);
    }
    return out;
}

namespace {

// The copy compares header names by exact case, while httplib's own map ignores case.
std::multimap<std::string, std::string> plainHeaders(const httplib::Request& req)
{
    return {req.headers.begin(), req.headers.end()};
}

}  // namespace

RangeOrigin::RangeOrigin(std::int64_t fileSize, std::string host) : _host(std::move(host)), _size(fileSize) {}

RangeOrigin::~RangeOrigin()
{
    stop();
}

std::string RangeOrigin::start()
{
    _server = makeStandInServer();
    // httplib tries handlers in the order they were added, so this one must precede the catch-all.
    // Redirects are logged but count neither as served nor as open.
    _server->Get(R"(/redirect/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(_mutex);
        _log.push_back({req.path, req.target, req.get_header_value("Range"), plainHeaders(req), 302});
        res.status = 302;
        res.set_header("Location", _redirect);
    });
    _server->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Switches s;
        std::size_t logIndex = 0;
        bool fail = false;
        bool reset = false;
        {
            const std::lock_guard lock(_mutex);
            // A copy, so setSwitches during a reply affects later requests only.
            s = _switches;
            // _served is the number of earlier requests since setSwitches. With failTimes 2 the
            // requests that find 0 and 1 fail and the third passes; a negative failTimes fails
            // each one.
            fail = s.failStatus != 0 && (s.failTimes < 0 || _served < s.failTimes);
            ++_served;
            logIndex = _log.size();
            // Status 0 stands until record() fills in the real one.
            _log.push_back({req.path, req.target, req.get_header_value("Range"), plainHeaders(req), 0});
            ++_open;
            _peak = std::max(_peak, _open);
        }
        // Locks _mutex itself, so it must be called without the lock. A file reply passes done as
        // false, because it stays open until its body is released.
        auto record = [this, logIndex](int status, bool done = true) {
            const std::lock_guard lock(_mutex);
            _log[logIndex].status = status;
            if (done)
                --_open;
        };
        // The Range is applied here; the library would apply it a second time to whatever the reply holds.
        const httplib::Ranges ranges = std::exchange(const_cast<httplib::Request&>(req).ranges, {});
        if (fail) {
            record(s.failStatus);
            res.status = s.failStatus;
            res.set_content("refused", "text/plain");
            return;
        }
        std::optional<Document> document;
        {
            const std::lock_guard lock(_mutex);
            // Copied out under the lock, so a later setDocument cannot change the reply while it
            // is being built.
            if (const auto found = _documents.find(req.path); found != _documents.end())
                document = found->second;
        }
        if (document) {
            record(document->status);
            res.status = document->status;
            for (const auto& [name, value] : document->headers)
                res.set_header(name, value);
            res.set_content(document->body, document->contentType);
            return;
        }
        std::int64_t first = 0;
        std::int64_t last = _size - 1;
        bool ranged = false;
        bool suffix = false;
        if (!s.ignoreRange && !ranges.empty()) {
            // Only the first range is served. httplib gives "bytes=-100" as (-1, 100) and
            // "bytes=500-" as (500, -1). For a file of 1000 bytes these become 900 to 999 and 500
            // to 999.
            const auto [from, to] = ranges.front();
            suffix = from < 0;
            if (suffix) {
                // A suffix longer than the file means the whole file.
                first = std::max<std::int64_t>(_size - to, 0);
            } else {
                first = from;
                if (to >= 0)
                    last = std::min<std::int64_t>(to, _size - 1);
            }
            if (first >= _size) {
                record(416);
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(_size));
                return;
            }
            ranged = true;
        }
        const std::int64_t length = last - first + 1;
        {
            const std::lock_guard lock(_mutex);
            // A reply no longer than resetAfter could not be cut short, so it does not use up one
            // of the resets.
            reset = s.resetAfter >= 0 && _resetsDone < s.resets && length > s.resetAfter;
            if (reset)
                ++_resetsDone;
        }
        const int status = ranged ? 206 : 200;
        record(status, false);
        res.status = status;
        if (ranged) {
            res.set_header(
                "Content-Range",
                "bytes " + std::to_string(first) + '-' + std::to_string(last) + '/' +
                    (s.hideTotal && !(suffix && s.suffixTellsTotal) ? std::string("*") : std::to_string(_size)));
        }
        // The promised length stays the full one and only the data ends at cut, which is how the
        // client sees a broken transfer.
        const std::int64_t cut = reset ? s.resetAfter : length;
        // httplib calls the provider after this handler has returned, so the values it needs are
        // captured by copy.
        res.set_content_provider(
            static_cast<std::size_t>(length), "application/octet-stream",
            [this, first, cut, stall = s.stall,
             stallAt = s.stallFrom >= 0 && first >= s.stallFrom ? s.stallAfter : std::int64_t(-1)](
                std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                if (stall || (stallAt >= 0 && static_cast<std::int64_t>(offset) >= stallAt)) {
                    std::unique_lock lock(_mutex);
                    // releaseStalls sets a lasting flag that setSwitches does not clear, so later
                    // stalls pass straight through. Stopping ends the reply instead.
                    _wake.wait(lock, [this] { return _stopped || _stallsReleased; });
                    if (_stopped)
                        return false;
                }
                const auto at = static_cast<std::int64_t>(offset);
                if (at >= cut)
                    return false;  // a reset: the connection closes short of the promised length
                std::int64_t n = std::min<std::int64_t>({static_cast<std::int64_t>(want), 256 * 1024, cut - at});
                // Ends the chunk at the stall point. With stallAt 100000 the first chunk is at
                // most 100000 bytes and not 262144, and the next call, at offset 100000, waits.
                if (stallAt > at)
                    n = std::min(n, stallAt - at);
                const std::string bytes = offsetPattern(first + at, n);
                return sink.write(bytes.data(), bytes.size());
            },
            [this](bool) {
                const std::lock_guard lock(_mutex);
                --_open;
            });
    });
    // Port 0 asks for a free port. Binding before the thread starts makes the number known for the
    // returned URL.
    _port = _server->bindTo(_host, 0);
    if (_port <= 0)
        throw std::runtime_error("RangeOrigin cannot bind " + _host);
    _thread = std::thread([this] { _server->listen_after_bind(); });
    return "http://" + _host + ':' + std::to_string(_port);
}

void RangeOrigin::stop()
{
    {
        // Set under the mutex so that a reply about to wait cannot miss it. The checks below let
        // stop() run without start(), and again from the destructor.
        const std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _wake.notify_all();
    if (_server)
        _server->stop();
    if (_thread.joinable())
        _thread.join();
}

std::string RangeOrigin::url(const std::string& pathAndQuery) const
{
    return "http://" + _host + ':' + std::to_string(_port) + pathAndQuery;
}

void RangeOrigin::setSwitches(Switches switches)
{
    const std::lock_guard lock(_mutex);
    _switches = switches;
    // Restarting both counts makes failTimes and resets apply from this call on; the log and the
    // peak are kept.
    _served = 0;
    _resetsDone = 0;
}

void RangeOrigin::setDocument(const std::string& path, Document document)
{
    const std::lock_guard lock(_mutex);
    _documents[path] = std::move(document);
}

void RangeOrigin::redirectTo(std::string location)
{
    const std::lock_guard lock(_mutex);
    _redirect = std::move(location);
}

void RangeOrigin::releaseStalls()
{
    {
        const std::lock_guard lock(_mutex);
        _stallsReleased = true;
    }
    _wake.notify_all();
}

std::vector<RangeOrigin::Request> RangeOrigin::requests() const
{
    const std::lock_guard lock(_mutex);
    return _log;
}

// The highest number of catch-all requests being answered at once, not of sockets. clearRequests
// leaves it as it is.
int RangeOrigin::peakConnections() const
{
    const std::lock_guard lock(_mutex);
    return _peak;
}

void RangeOrigin::clearRequests()
{
    const std::lock_guard lock(_mutex);
    _log.clear();
}

}  // namespace korvid::peers
