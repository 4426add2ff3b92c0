/*
 * Runs the playback tracker on virtual time against a local media server and checks which timeline
 * reports and watched marks arrive there. A test starts or resumes the tracker, feeds it positions
 * through updateAt and reads back what the server recorded. Reports travel asynchronously, so a
 * test waits for a count before comparing, and calls settle before claiming that something was not
 * sent. The tracker also tells its host, through a callback, whether Plex playback is active.
 */
#include "app/plex_client/plex_playback_tracker.h"
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// Log lines are searched for this text, so it must not occur in ordinary log output.
const QString kServerToken = QStringLiteral("server-secret-token-1");

// The time stays text, just as it came in the query. With the defaulted equality whole lists of
// reports can be compared.
struct Report {
    std::string state;
    std::string time;
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this by argument lookup and prints a mismatch as, for example, playing@7000
// instead of raw bytes.
void PrintTo(const Report& report, std::ostream* out)
{
    *out << report.state << '@' << report.time;
}

// A tracker on virtual time reporting to a media server stand-in reached over a local connection.
struct TrackerFixture : PlexFixture {
    peers::PlexMediaServer media;
    std::shared_ptr<PlexService> service;
    std::shared_ptr<PlexServer> server = std::make_shared<PlexServer>();
    bool plexPlaybackActive = false;
    QString hostAddress;
    // Declared last and therefore destroyed first, while the flag and the address its callbacks
    // use still exist. Both callbacks capture this, so a copied or moved fixture would leave them
    // pointing at the old one.
    PlexPlaybackTracker tracker{logger, clock,
                                PlexTrackerHost{.streamAddress = [this] { return hostAddress; },
                                                .setPlexPlaybackActive =
                                                    [this](bool on) {
                                                        plexPlaybackActive = on;
                                                    }}};

    TrackerFixture()
    {
        // The server is started before its address goes into the connection below, so that the
        // connection leads to a running listener.
        media.start();
        service = PlexService::bootstrap(context());
        server->name = QStringLiteral("Office");
        server->clientIdentifier = QStringLiteral("server-1");
        server->accessToken = kServerToken;
        server->connections = {connectionAt(QString::fromStdString(media.baseUrl()), true)};
    }

    // An empty duration stands for an item of unknown length, and an empty offset for one that
    // starts at the beginning.
    PlexItem item(std::optional<qint64> durationMs, std::optional<qint64> viewOffsetMs = {}) const
    {
        PlexItem made;
        made.ratingKey = QStringLiteral("42");
        made.title = QStringLiteral("Pilot");
        made.server = server;
        made.durationMs = durationMs;
        made.viewOffsetMs = viewOffsetMs;
        return made;
    }

    // Gives the timeline requests in the order of their arrival and leaves out watched marks and
    // identity checks.
    std::vector<Report> reports() const
    {
        std::vector<Report> seen;
        for (const peers::PeerRequest& request : media.requests()) {
            if (request.path == "/:/timeline")
                seen.push_back(Report{request.param("state"), request.param("time")});
        }
        return seen;
    }

    // Accepts more reports than asked for. A test that must rule out extra ones has to compare the
    // list or its last entry afterwards.
    bool waitForReports(std::size_t count) const
    {
        return waitUntil([&] { return reports().size() >= count; });
    }

    std::size_t watchedMarks() const { return media.countRequests("/:/scrobble"); }

    // Moves virtual time, then hands the tracker one position.
    void updateAt(qint64 advanceMs, qint64 positionMs, qint64 durationMs = 0)
    {
        // The clock moves before the update because the tracker measures the time since its last
        // report when the position comes in. With a duration of 0 the item's own duration stays in
        // force.
        clock.advance(advanceMs);
        runTask(tracker.handlePositionUpdate(positionMs, durationMs));
    }

    // A request through the same service that arrives after whatever the tracker sent before it.
    void settle()
    {
        // Waiting for more than the earlier count matters, as identity requests may have been made
        // before. The assertion in here ends only this helper, not the test that called it.
        const std::size_t before = media.countRequests("/identity");
        runTask(service->findFastestConnection(*server));
        ASSERT_TRUE(waitUntil([&] { return media.countRequests("/identity") > before; }));
    }
};

TEST(PlexTracker, ThrottlesPlayingReportsToFiveSecondsOfTimeAndProgressAndReportsASeekBackAtOnce)
{
    TrackerFixture f;
    f.tracker.start(f.item(3'600'000), f.service, QString());
    EXPECT_TRUE(f.tracker.isActive());
    EXPECT_TRUE(f.plexPlaybackActive);
    // The buffering report has to be in before the updates start, because the list below is
    // compared in order of arrival.
    ASSERT_TRUE(f.waitForReports(1));

    f.updateAt(1000, 1000);
    f.updateAt(2000, 3000);
    f.updateAt(2000, 5000);
    f.updateAt(2000, 7000);
    f.updateAt(5000, 600'000);
    f.updateAt(1000, 30'000);  // a second later
    ASSERT_TRUE(f.waitForReports(5));
    EXPECT_EQ(f.reports(), (std::vector<Report>{{"buffering", "0"},
                                                {"playing", "1000"},
                                                {"playing", "7000"},
                                                {"playing", "600000"},
                                                {"playing", "30000"}}));
    // The two held back are positions 3000 and 5000, two and four seconds after the report at
    // 1000. Position 7000 comes six seconds and 6000 ms of progress after it and goes out.
    EXPECT_EQ(f.lines.filter(QStringLiteral("[PlexPlaybackTracker] handlePositionUpdate throttled")).size(), 2);
    EXPECT_EQ(f.lines.filter(QStringLiteral("[PlexPlaybackTracker] position decreased last=600000 new=30000")).size(),
              1);
    EXPECT_TRUE(f.lines.filter(kServerToken).isEmpty());
}

TEST(PlexTracker, MarksWatchedOnceAtNinetyFivePercentOnlyOnAnUpdateThatPassesTheThrottle)
{
    TrackerFixture f;
    f.tracker.start(f.item(100'000), f.service, QString());
    f.updateAt(1000, 90'000);
    f.updateAt(2000, 96'000);  // throttled: no mark yet
    // Without this wait a mark sent too early could still be on its way and the count of 0 would
    // prove nothing.
    f.settle();
    EXPECT_EQ(f.watchedMarks(), 0u);

    // Seven seconds and 7000 ms past the report at 90'000, so the update passes, and 97'000 of
    // 100'000 lies above 95 percent.
    f.updateAt(5000, 97'000);
    ASSERT_TRUE(waitUntil([&] { return f.watchedMarks() == 1; }));
    f.updateAt(1000, 90'000);  // a seek back passes the throttle; the mark is not sent again
    f.settle();
    EXPECT_EQ(f.watchedMarks(), 1u);
    EXPECT_EQ(f.media.requests().back().path, "/identity");
}

TEST(PlexTracker, MarksWatchedOnceWhileAPlayingReportIsInFlight)
{
    TrackerFixture f;
    f.media.setFaults("/:/timeline", hanging());
    f.tracker.start(f.item(100'000), f.service, QString());
    // The first playing report hangs; both later updates pass the throttle (nothing was sent yet) and find it
    // in flight.
    f.clock.advance(1000);
    // The task is kept instead of being run to its end, since its report hangs and running it
    // would block the test.
    QCoro::Task<> first = f.tracker.handlePositionUpdate(10'000, 0);
    f.updateAt(1000, 96'000);
    f.updateAt(1000, 98'000);
    // Both updates lie above 95 percent, at 96 and 98, so a mark sent per update would make two.
    ASSERT_TRUE(waitUntil([&] { return f.watchedMarks() == 1; }));
    f.settle();
    EXPECT_EQ(f.watchedMarks(), 1u);
    EXPECT_FALSE(first.isReady());
    // Stopping the server breaks off the hanging request, which lets the first task finish while
    // the tracker still exists.
    f.media.stop();
    ASSERT_TRUE(waitUntil([&] { return first.isReady(); }));
}

TEST(PlexTracker, AnItemWithoutDurationIsNeverMarkedWatched)
{
    TrackerFixture f;
    f.tracker.start(f.item(std::nullopt), f.service, QString());
    f.updateAt(1000, 1000);
    f.updateAt(10'000, 5'000'000);
    f.updateAt(10'000, 9'000'000);
    // Four reports are the buffering one and the three updates. Each update has passed the
    // throttle, so each had its chance to send a mark.
    ASSERT_TRUE(f.waitForReports(4));
    f.settle();
    EXPECT_EQ(f.watchedMarks(), 0u);
}

TEST(PlexTracker, RetriesAFailedPlayingReportAtTheNextUpdate)
{
    TrackerFixture f;
    // The buffering report and the first playing report fail, in whichever order they arrive.
    peers::PeerFaults failing;
    failing.failTimes = 2;
    f.media.setFaults("/:/timeline", failing);
    f.tracker.start(f.item(3'600'000), f.service, QString());
    f.updateAt(1000, 1000);
    EXPECT_EQ(
        f.lines.filter(QStringLiteral("handlePositionUpdate skipped update due to failures timeline=false")).size(), 1);
    f.updateAt(1000, 2000);  // one second later: sent, as nothing went out before
    // Failed requests are recorded as well: buffering, playing at 1000 and playing at 2000 make
    // three.
    ASSERT_TRUE(f.waitForReports(3));
    EXPECT_EQ(f.reports().back(), (Report{"playing", "2000"}));
    EXPECT_EQ(f.media.requests().back().status, 200);
}

TEST(PlexTracker, TwoPausesGiveOneReportAndStopWhileInactiveSendsNothing)
{
    TrackerFixture f;
    // The offset of 120'000 is where playback resumes, and it becomes the time of the buffering
    // report.
    f.tracker.start(f.item(3'600'000, 120'000), f.service, QString());
    f.updateAt(1000, 121'000);
    f.tracker.handlePause();
    f.tracker.handlePause();
    f.tracker.stop();
    EXPECT_FALSE(f.tracker.isActive());
    EXPECT_FALSE(f.plexPlaybackActive);
    f.tracker.stop();
    ASSERT_TRUE(f.waitForReports(4));
    f.settle();
    std::vector<Report> seen = f.reports();
    // These reports are not waited for one by one and may arrive in another order, so they are
    // sorted by state. A second pause or stop report would make the list longer and fail the
    // comparison.
    std::sort(seen.begin(), seen.end(), [](const Report& a, const Report& b) { return a.state < b.state; });
    EXPECT_EQ(seen, (std::vector<Report>{
                        {"buffering", "120000"}, {"paused", "121000"}, {"playing", "121000"}, {"stopped", "121000"}}));
}

TEST(PlexTracker, CarriesThePlayAddressSessionIdsAndPersistsTheContextWithTheServerToken)
{
    TrackerFixture f;
    // This address carries another session id on purpose: the one in the play address given to
    // start has to win, so sid-1 is reported and not "old".
    f.hostAddress = QStringLiteral("http://127.0.0.1:9/live?X-Plex-Session-Id=old");
    f.tracker.start(f.item(3'600'000, 5000), f.service,
                    QStringLiteral("http://127.0.0.1:1/video/:/transcode/universal/start.m3u8?"
                                   "X-Plex-Session-Identifier=sid-1&X-Plex-Playback-Session-Id=pb-1"));
    ASSERT_TRUE(f.waitForReports(1));
    const peers::PeerRequest buffering = f.media.requests().front();
    EXPECT_EQ(buffering.param("X-Plex-Session-Id"), "sid-1");
    EXPECT_EQ(buffering.param("X-Plex-Playback-Session-Id"), "pb-1");
    EXPECT_EQ(buffering.param("X-Plex-Session-Identifier"), "sid-1");

    const std::optional<PlexPlaybackContext> stored = f.service->loadLastPlaybackContext();
    ASSERT_TRUE(stored);
    // The servers are compared as a whole, so the access token must have survived storing and
    // loading.
    EXPECT_EQ(stored->server, *f.server);
    EXPECT_EQ(stored->ratingKey, QStringLiteral("42"));
    EXPECT_EQ(stored->durationMs, 3'600'000);
    EXPECT_EQ(stored->positionMs, 5000);
    EXPECT_TRUE(f.mask.mask(kServerToken).indexOf(kServerToken) < 0);

    // An empty rating key makes the whole stored context count as absent, even though its other
    // values are still there.
    f.prefs.setString(QStringLiteral("plex.playback.rating"), QString());
    EXPECT_FALSE(f.service->loadLastPlaybackContext());
}

TEST(PlexTracker, HoldsAResumedServiceUntilItsStoppedReportIsOut)
{
    TrackerFixture f;
    // No play address is given on a resume, so the session id live-7 can come only from here.
    f.hostAddress = QStringLiteral("http://127.0.0.1:1/x?X-Plex-Session-Id=live-7");
    std::shared_ptr<PlexService> own = PlexService::bootstrap(f.context());
    // A weak pointer watches the service without keeping it alive. The shared one is moved into
    // the tracker, which is then its only owner.
    const std::weak_ptr<PlexService> watched = own;
    f.tracker.resumeFromContext(PlexPlaybackTracker::Resume{.durationMs = 60'000,
                                                            .keyPath = QStringLiteral("/livetv/sessions/7"),
                                                            .ownsService = true,
                                                            .positionMs = 2000,
                                                            .ratingKey = QStringLiteral("9"),
                                                            .server = *f.server,
                                                            .service = std::move(own)});
    f.updateAt(1000, 3000);
    f.tracker.stop();
    // The stopped report is still under way when stop returns and needs the service. Releasing it
    // at once would cut the report off.
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(waitUntil([&] { return watched.expired(); }));
    ASSERT_TRUE(f.waitForReports(3));
    // Looks at each request the server received, not just the reports, so this test does not call
    // settle, whose identity request would be checked too.
    for (const peers::PeerRequest& request : f.media.requests()) {
        EXPECT_EQ(request.param("key"), "/livetv/sessions/7");
        EXPECT_EQ(request.param("X-Plex-Session-Id"), "live-7");
    }
    EXPECT_EQ(f.reports().back().state, "stopped");
}

}  // namespace
}  // namespace korvid::plex::test
