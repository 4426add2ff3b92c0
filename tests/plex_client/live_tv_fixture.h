#pragma once

#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/token_store.h"
#include "tests/plex_client/plex_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace korvid::plex::test {

using peers::PlexLiveTvRoutes;

inline const char* const kEpg = "tv.epg.example:1";
inline const char* const kDvrPath = "/livetv/dvrs";
inline const char* const kLongDvrPath = "/livetv/servers/server-1/dvrs";
inline const char* const kSessionsPath = "/status/sessions/background";
inline const char* const kDecisionPath = "/video/:/transcode/universal/decision";

// A window's Plex service and one media server stand-in with live TV on and one DVR (uuid "dvr-1", key "1").
struct LiveTvFixture : PlexFixture {
    peers::PlexMediaServer media;
    std::shared_ptr<PlexService> service;
    PlexServer server;

    // The server is reached at `host` (a loopback name) over a connection flagged `local`.
    explicit LiveTvFixture(const QString& host = QStringLiteral("127.0.0.1"), bool local = true)
    {
        media.start();
        prefs.setString(kAccountTokenKey, QStringLiteral("account-token"));
        service = PlexService::bootstrap(context());
        server.name = QStringLiteral("Office");
        server.clientIdentifier = QStringLiteral("server-1");
        server.owned = true;
        server.connections = {connectionAt(QStringLiteral("http://%1:%2").arg(host).arg(media.port()), local)};
        media.setReply("/", PlexLiveTvRoutes::rootJson());
        setDvrs(PlexLiveTvRoutes::dvrsJson("dvr-1", "1", kEpg));
    }
    // The client's idle connections close with it, so the stand-in need not wait for them.
    ~LiveTvFixture() { service.reset(); }

    void setDvrs(const std::string& json)
    {
        media.setReply(kDvrPath, json);
        media.setReply(kLongDvrPath, json);
    }

    PlexLiveTvClient& live() const { return service->repository().liveTv(); }

    std::vector<peers::PeerRequest> requestsTo(const std::string& path) const
    {
        std::vector<peers::PeerRequest> found;
        for (const peers::PeerRequest& request : media.requests()) {
            if (request.path == path)
                found.push_back(request);
        }
        return found;
    }

    int linesWith(const QString& text) const { return static_cast<int>(lines.filter(text).size()); }

    // The waits the client announced so far, in milliseconds.
    std::vector<int> announcedWaits() const
    {
        static const QRegularExpression kWait(QStringLiteral(R"(Waiting (\d+)ms before retry|Waiting 1\.5 seconds)"));
        std::vector<int> waits;
        for (const QString& line : lines) {
            const QRegularExpressionMatch wait = kWait.match(line);
            if (wait.hasMatch())
                waits.push_back(wait.captured(1).isEmpty() ? PlexLiveTvClient::kFirstPollDelayMs
                                                           : wait.captured(1).toInt());
        }
        return waits;
    }

    // Moves virtual time through every wait the client announces until `pending` ends. A wait is armed in the
    // same turn that announces it, so time moves only while the client sleeps.
    template <typename T>
    void advanceThroughWaits(Pending<T>& pending)
    {
        std::size_t seen = 0;
        while (!pending.done) {
            ASSERT_TRUE(waitUntil([&] { return pending.done || announcedWaits().size() > seen; }));
            if (!pending.done)
                clock.advance(announcedWaits()[seen++]);
        }
    }
};

// The error a task ended with, as the given exception type; fails the test when it ended otherwise.
template <typename E, typename T>
std::optional<E> errorOf(const Pending<T>& pending)
{
    EXPECT_TRUE(pending.done);
    if (!pending.error) {
        ADD_FAILURE() << "the task succeeded";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(pending.error);
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
    }
    return std::nullopt;
}

template <typename E, typename T>
std::optional<E> errorOf(QCoro::Task<T> task)
{
    Pending<T> pending(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return pending.done; }));
    return errorOf<E>(pending);
}

// A task without a result as one that gives true when it ends well.
inline QCoro::Task<bool> succeeded(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

}  // namespace korvid::plex::test
