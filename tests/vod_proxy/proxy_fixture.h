/*
 * Gives the proxy tests a running VodProxyManager in front of a local RangeOrigin, with a
 * temporary cache and a virtual clock. A test calls startOrigin(), then startManager(), then
 * prepare(), and reads through request(), or through send() and wait() when it has to act in
 * between. The manager works on the test's thread, so that thread must keep its event loop turning
 * while a helper thread waits for the reply. Log lines are collected for tests to search and are
 * printed when a test fails.
 */
#pragma once

#include "app/vod_proxy/media_type.h"
#include "app/vod_proxy/vod_proxy_manager.h"
#include "glaze/clock.h"
#include "tests/peers/range_origin.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <httplib.h>

#include <future>
#include <iostream>
#include <memory>
#include <string>

namespace korvid::vod_proxy::test {

inline constexpr qint64 MiB = 1024 * 1024;

struct Reply {
    int status = 0;  // 0: the connection failed or closed early
    std::string body;
    httplib::Headers headers;

    // A missing header gives an empty string, so a comparison fails cleanly. Lookup ignores case,
    // as httplib's header map does.
    [[nodiscard]] std::string header(const char* name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// Whether body is exactly the file's bytes start..start+length-1; a failure tells where, never the bytes.
inline testing::AssertionResult holdsFileBytes(const std::string& body, qint64 start, qint64 length)
{
    const std::string expected = peers::offsetPattern(start, length);
    if (body == expected)
        return testing::AssertionSuccess();
    // When one text is the beginning of the other, this stops at the shorter length: 200 correct
    // bytes of 600 report a difference at 200.
    std::size_t at = 0;
    while (at < body.size() && at < expected.size() && body[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << "got " << body.size() << " bytes for " << length << " from " << start
                                       << ", first difference at " << at;
}

// A proxy whose state lives on the test's thread in virtual time, in front of a RangeOrigin, with a fresh cache.
// Requests go out from a helper thread while the test's event loop serves the proxy.
class ProxyFixture : public testing::Test {
protected:
    // Replaces any earlier origin. Call it before using origin, which is null until then.
    std::string startOrigin(qint64 size, const std::string& host = "127.0.0.1")
    {
        origin = std::make_unique<peers::RangeOrigin>(size, host);
        return origin->start();
    }

    // Each call names the same cache folder, so a test can change a copy of the settings, or plant
    // and inspect files under cacheRoot.
    ProxyConfig config() const
    {
        ProxyConfig out;
        out.cacheRoot = cache.path() + QStringLiteral("/vod_cache");
        return out;
    }

    void startManager(ProxyConfig settings)
    {
        // Destroy the old manager before building the next one, so that two never work on the same
        // cache folder at once. Calling startManager() again thus acts as a restart on the
        // existing cache.
        manager.reset();
        manager =
            std::make_unique<VodProxyManager>(std::move(settings),
                                              VodProxyManager::Sinks{[this](const QString& line) { lines << line; },
                                                                     [this](const QString& line) {
                                                                         errors << line;
                                                                     }},
                                              &clock);
    }
    void startManager() { startManager(config()); }

    // Runs the asynchronous preparation to its end and returns its result; an empty one means the
    // proxy does not take the address. The media type is inferred from the address, and resumeMs
    // is the playing position in milliseconds.
    std::optional<MediaDescriptor> prepare(const std::string& url, qint64 resumeMs = 0,
                                           OrderedMap<QString, QString> headers = {})
    {
        const QString address = QString::fromStdString(url);
        return korvid::test::runTask(
            manager->prepareForPlayback(std::move(headers), inferMediaType(address), address, resumeMs));
    }

    // Sends a request to the proxy from a helper thread; wait() then runs the event loop until the reply is in.
    std::future<Reply> send(const std::string& path, httplib::Headers headers = {},
                            const std::string& method = "GET") const
    {
        // Read the port here, on the manager's own thread. The lambda holds copies only, so the
        // helper thread never touches the fixture.
        const int port = manager->port();
        // Pass the returned future to wait(). A future from std::async blocks in its destructor
        // until the thread ends, and while the test's thread is blocked the proxy cannot answer.
        return std::async(std::launch::async, [port, path, headers, method] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(120, 0);
            Reply out;
            // A method other than GET or HEAD is sent as a POST with a one-byte body.
            httplib::Result result = method == "GET"    ? client.Get(path.c_str(), headers)
                                     : method == "HEAD" ? client.Head(path.c_str(), headers)
                                                        : client.Post(path.c_str(), headers, "x", "text/plain");
            // Without a result the connection failed, and out keeps status 0.
            if (result) {
                out.status = result->status;
                out.body = result->body;
                out.headers = result->headers;
            }
            return out;
        });
    }

    // With advanceMs the virtual clock moves that far on each turn of the loop (for back-offs and time-outs).
    Reply wait(std::future<Reply>& pending, int advanceMs = 0)
    {
        const bool done = korvid::test::waitUntil(
            [&] {
                if (advanceMs > 0)
                    clock.advance(advanceMs);
                // Poll with a zero time-out. A blocking get() here would stop the event loop that
                // has to produce the reply.
                return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            120'000);
        EXPECT_TRUE(done) << "the proxy did not answer";
        // After a time-out get() would block, so an empty Reply with status 0 is returned instead.
        return done ? pending.get() : Reply{};
    }

    Reply request(const std::string& path, httplib::Headers headers = {}, int advanceMs = 0,
                  const std::string& method = "GET")
    {
        std::future<Reply> pending = send(path, std::move(headers), method);
        return wait(pending, advanceMs);
    }

    static std::string mediaPath(const MediaDescriptor& media)
    {
        return "/mp4/" + media.mediaId.toStdString() + "/video.mp4";
    }

    // Counts requests whose path matches exactly, whatever range they asked for.
    std::size_t originRequestsFor(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& seen : origin->requests())
            n += seen.path == path ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order. The manager stays last because it uses the clock,
    // the log lists and the cache folder declared before it.
    QTemporaryDir cache;
    glaze::VirtualClock clock;
    std::unique_ptr<peers::RangeOrigin> origin;
    QStringList lines;
    QStringList errors;
    std::unique_ptr<VodProxyManager> manager;

    void TearDown() override
    {
        if (HasFailure()) {
            for (const QString& line : lines + errors)
                std::cerr << "proxy: " << line.toStdString() << '\n';
        }
        // Stop the manager while its origin still runs, and only then the origin. A test that
        // never started an origin leaves the pointer null.
        manager.reset();
        if (origin)
            origin->stop();
    }
};

}  // namespace korvid::vod_proxy::test
