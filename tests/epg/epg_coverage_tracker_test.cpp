// The guide-coverage tracker over a scripted current-programme cache and scripted guide reloads, in virtual time.
#include "app/epg/epg_coverage_store.h"
#include "app/epg/epg_coverage_tracker.h"
#include "tests/epg/coverage_sources.h"
#include "tests/epg/test_window.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

namespace korvid {
namespace {

using test::SourceShape;

// Checks when the tracker takes its first snapshot, when a coverage drop starts an update, and
// what it saves and reports. The tests drive a real tracker whose clock, preferences and catalogue
// come from the test window, while its view of what is on air, its cache reloads and its downloads
// are the scripted callbacks of services(). setSources fills both the catalogue and onAir, a check
// turns them into figures, and the counters show which reloads followed. Time moves only when a
// test advances the clock, so a callback that sleeps holds a check or an update open. The tracker
// is declared last because its constructor argument already reads the window.
class CoverageTest : public testing::Test {
protected:
    CoverageTest() : tracker(services()) {}

    CoverageServices services()
    {
        // The callbacks capture the fixture and not its present values, so a test can change onAir
        // or the delays after the tracker exists. The start time is read at the time of the call,
        // so a tracker built later in a test counts its start-up wait from then.
        return {
            .globals = window.globals,
            .appStartTime = window.clock.now(),
            .hasProgramOnAir = [this](const QString& id) { return onAir.contains(id); },
            .guideCacheTime = [this](QString) -> QCoro::Task<std::optional<QDateTime>> {
                // With a delay set, the check stays suspended here until the test advances the
                // clock, which is how a test observes a check in progress.
                if (cacheReadMs > 0)
                    co_await window.clock.sleep(cacheReadMs);
                co_return window.clock.now().addSecs(-3600);
            },
            .loadCachedGuide = [this](QString source) -> QCoro::Task<bool> {
                // The source is noted and the reload reports failure, so an update that tries the
                // cache first still has a reason to go on to the download.
                cacheLoads << source;
                co_return false;
            },
            .downloadAllGuides = [this]() -> QCoro::Task<> {
                // Counted before the sleep, so a download that has begun shows even while it is
                // unfinished.
                ++downloads;
                if (downloadMs > 0)
                    co_await window.clock.sleep(downloadMs);
            },
        };
    }

    void setSources(const std::vector<SourceShape>& shapes) { test::setSources(window.globals, onAir, shapes); }
    void check() { test::runTask(tracker.checkCurrentCoverage(true)); }
    // The long long factor makes the product 64 bits wide, as the clock counts in milliseconds.
    void advanceSeconds(int seconds) { window.clock.advance(seconds * 1000LL); }

    test::TestWindow window;
    QSet<QString> onAir;
    QStringList cacheLoads;
    int downloads = 0;
    int cacheReadMs = 0;
    int downloadMs = 0;
    EpgCoverageTracker tracker;
};

// The fallback is pinned from both sides: nothing at 19 seconds, a snapshot at 20. Eight of ten
// channels on air then give 80 percent.
TEST_F(CoverageTest, AFirstRunWithoutChannelsKeepsWaitingAndChecksAgainAfterTwentySeconds)
{
    test::StdoutCapture output;
    test::runTask(tracker.initialize());
    EXPECT_TRUE(tracker.awaitingInitialSnapshot());
    // The default of -1 tells a saved zero from a key that was never written.
    EXPECT_EQ(window.prefs.getInt(QStringLiteral("epg_total_channels"), -1), 0) << "zeros are saved";
    setSources({{QStringLiteral("A"), 10, 8}});
    advanceSeconds(19);
    EXPECT_EQ(tracker.figures().total, 0);
    advanceSeconds(1);
    // The advance only releases the fallback, and the check it starts may need further turns of
    // the event loop, so the result is polled for.
    ASSERT_TRUE(test::waitUntil([&] { return tracker.figures().total == 10; }));
    EXPECT_FALSE(tracker.awaitingInitialSnapshot());
    EXPECT_DOUBLE_EQ(tracker.figures().coverage, 80.0);
    const QString log = output.take();
    EXPECT_TRUE(log.contains(QStringLiteral("ABORTING EPG coverage check - no channels loaded yet.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[EpgCoverageTracker] This indicates channel data is still loading")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fallback initial coverage check triggered after waiting for data")));
}

TEST_F(CoverageTest, TheEndOfAWholeGuidePassTakesTheAwaitedSnapshotAtOnce)
{
    test::runTask(tracker.initialize());
    setSources({{QStringLiteral("A"), 4, 1}});
    // Neither the finished guide of one source nor the start of the whole pass may take the
    // snapshot; it needs the id "all" together with completion.
    tracker.onGuideProgress(QStringLiteral("A"), 100, true);
    tracker.onGuideProgress(QStringLiteral("all"), 0, false);
    EXPECT_EQ(tracker.figures().total, 0) << "only a complete pass of every guide counts";
    tracker.onGuideProgress(QStringLiteral("all"), 100, true);
    ASSERT_TRUE(test::waitUntil([&] { return tracker.figures().total == 4; }));
    // A second completed pass arrives when no snapshot is awaited any more, and it must not bring
    // the waiting state back.
    tracker.onGuideProgress(QStringLiteral("all"), 100, true);
    EXPECT_FALSE(tracker.awaitingInitialSnapshot());
}

// Kept figures count as a snapshot only if both numbers are above zero: 5 channels with 1 covered
// are enough, while 5 with 0, or 0 with 5, leave the tracker waiting.
TEST_F(CoverageTest, KeptFiguresDecideWhetherASnapshotIsAwaited)
{
    struct Case {
        const char* name;
        qint64 total;
        qint64 withData;
        bool awaited;
    };
    for (const Case& c : {Case{"NothingKept", 0, 0, true}, Case{"NoChannelsButData", 0, 5, true},
                          Case{"ChannelsWithoutData", 5, 0, true}, Case{"AUsableSnapshot", 5, 1, false}}) {
        SCOPED_TRACE(c.name);
        // Each case has its own window, so the preferences of one case cannot reach the next. They
        // are written before the tracker is built.
        test::TestWindow other;
        other.prefs.setInt(QStringLiteral("epg_total_channels"), c.total);
        other.prefs.setInt(QStringLiteral("epg_channels_with_data"), c.withData);
        EpgCoverageTracker kept(
            {.globals = other.globals,
             .appStartTime = {},
             .hasProgramOnAir = [](const QString&) { return false; },
             .guideCacheTime = [](QString) -> QCoro::Task<std::optional<QDateTime>> { co_return std::nullopt; },
             .loadCachedGuide = [](QString) -> QCoro::Task<bool> { co_return false; },
             .downloadAllGuides = []() -> QCoro::Task<> {
                 co_return;
             }});
        test::runTask(kept.initialize());
        EXPECT_EQ(kept.awaitingInitialSnapshot(), c.awaited);
    }
}

// Each case: a first check sets the baselines, then coverage changes and a second check decides.
TEST_F(CoverageTest, ADropOfTwentyFivePointsBelowABaselineStartsAnUpdate)
{
    struct Case {
        const char* name;
        std::vector<SourceShape> first;
        std::vector<SourceShape> second;
        bool updates;
    };
    const QString a = QStringLiteral("A");
    // The drop is counted in percentage points below the source's own baseline: 80 to 56 is 24 and
    // does nothing, 80 to 55 is 25 and updates. A source first seen at zero has no baseline to
    // fall from. When A vanishes it falls from 50 to 0, although B stays at 100.
    const std::vector<Case> cases{
        {"TwentyFourPointsDoNot", {{a, 100, 80}}, {{a, 100, 56}}, false},
        {"TwentyFivePointsDo", {{a, 100, 80}}, {{a, 100, 55}}, true},
        {"ASourceAtZeroNeverGetsABaseline", {{a, 100, 0}}, {{a, 100, 0}}, false},
        {"ASourceGoneFromTheCatalogueCountsAsZero",
         {{a, 100, 50}, {QStringLiteral("B"), 10, 10}},
         {{QStringLiteral("B"), 10, 10}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sources and channels of the previous case would otherwise still be counted in this one.
        window.globals.pds.clear();
        window.globals.p.chans.clear();
        // A tracker for each case starts without the baselines that the previous one set, and its
        // start-up wait begins at the current virtual time.
        EpgCoverageTracker fresh(services());
        downloads = 0;
        cacheLoads.clear();
        setSources(c.first);
        test::runTask(fresh.checkCurrentCoverage(true));
        setSources(c.second);
        advanceSeconds(4 * 60);  // past the start-up grace
        test::runTask(fresh.checkCurrentCoverage(true));
        // Only the check has surely ended here. An update may still be running, may have begun a
        // download or may have tried the cache, so one of these signs is enough.
        EXPECT_EQ(fresh.isUpdating() || downloads > 0 || !cacheLoads.isEmpty(), c.updates);
        // Gives an update still under way some virtual time before its tracker is destroyed at the
        // end of the round.
        advanceSeconds(3);
    }
}

// The weighted mean is (90 * 100 + 10 * 900) / 1000 = 18, where a plain mean of the two baselines
// would be 50. Against a coverage of 10 the drop is then 8.
TEST_F(CoverageTest, TheOverallBaselineWeighsEachSourceByItsEntries)
{
    CoverageFigures figures;
    figures.baselines.insertOrAssign(QStringLiteral("A"), 90);
    figures.baselines.insertOrAssign(QStringLiteral("B"), 10);
    figures.totalChannels.insertOrAssign(QStringLiteral("A"), 100);
    figures.totalChannels.insertOrAssign(QStringLiteral("B"), 900);
    figures.total = 1000;
    EXPECT_DOUBLE_EQ(figures.overallBaseline(), 18.0);
    figures.coverage = 10;
    EXPECT_DOUBLE_EQ(figures.coverageDrop(), 8.0);
    // The baselines stay in place here, so the zero comes from the missing channels alone, which
    // would otherwise be the divisor.
    figures.total = 0;
    EXPECT_DOUBLE_EQ(figures.overallBaseline(), 0.0) << "no channels, no overall baseline";
}

TEST_F(CoverageTest, AGuideMissingInTheFirstMinutesIsWaitedForAndLaterDownloadedWithoutEmptyingAnything)
{
    struct Case {
        const char* name;
        int minutesAfterStart;
        bool downloads;
    };
    for (const Case& c : {Case{"TwoMinutes", 2, false}, Case{"FourMinutes", 4, true}}) {
        SCOPED_TRACE(c.name);
        downloads = 0;
        CoverageServices started = services();
        // The start is moved back instead of the clock forward, so the first check already runs
        // two or four minutes after it. The wait for a missing guide covers the former and not the
        // latter.
        started.appStartTime = window.clock.now().addSecs(-60LL * c.minutesAfterStart);
        EpgCoverageTracker late(std::move(started));
        setSources({{QStringLiteral("A"), 10, 10}});
        test::runTask(late.checkCurrentCoverage(true));
        // The guide is gone: nothing on air and no guide channel; a programme list that stays shows that nothing is
        // emptied.
        onAir.clear();
        window.globals.p.epgProgs[QStringLiteral("other")] = {EpgProg{}};
        test::StdoutCapture output;
        test::runTask(late.checkCurrentCoverage(true));
        // An update sleeps in virtual time, so each poll moves the clock a second until it ends.
        // Where no update was started, the first poll is enough.
        ASSERT_TRUE(test::waitUntil([&] {
            window.clock.advance(1000);
            return !late.isUpdating();
        }));
        EXPECT_EQ(downloads > 0, c.downloads);
        EXPECT_EQ(window.globals.p.epgProgs.size(), 1) << "the guide is never emptied first";
        EXPECT_EQ(output.take().contains(QStringLiteral("Cache appears to be missing during startup")), !c.downloads);
        // The marker list would otherwise be part of the next case's guide.
        window.globals.p.epgProgs.clear();
    }
}

TEST_F(CoverageTest, OnlyOneCheckAndOneUpdateRunAtATime)
{
    setSources({{QStringLiteral("A"), 10, 5}});
    test::StdoutCapture output;
    cacheReadMs = 1000;
    // The task runs up to the sleep in guideCacheTime before it is handed back, so the tracker is
    // already checking on the next line.
    auto first = tracker.checkCurrentCoverage(true);
    EXPECT_TRUE(tracker.isChecking());
    // Both calls must finish while the first check is still suspended. One that waited for it
    // would hang, because nothing moves the clock here.
    test::runTask(tracker.checkCurrentCoverage(true));
    test::runTask(tracker.checkCurrentCoverage(false));
    EXPECT_EQ(tracker.coverageStatus(), QStringLiteral("Checking EPG Coverage..."));
    // Ends the cache read of 1000 ms, after which the first task can be run to its end.
    advanceSeconds(1);
    test::runTask(std::move(first));
    EXPECT_FALSE(tracker.isChecking());

    downloadMs = 5000;
    auto update = tracker.forceEpgUpdate();
    EXPECT_TRUE(tracker.isUpdating());
    EXPECT_EQ(tracker.coverageStatus(), QStringLiteral("Updating EPG..."));
    // Returns at once as well, and the single download counted below shows that it started no
    // second one.
    test::runTask(tracker.forceEpgUpdate());
    // The first step ends the download of 5000 ms, and the second gives whatever follows it two
    // more seconds before the task is awaited.
    advanceSeconds(5);
    advanceSeconds(2);
    test::runTask(std::move(update));
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(cacheLoads.isEmpty()) << "a forced update skips the cache reload";
    const QString log = output.take();
    EXPECT_TRUE(log.contains(QStringLiteral("Coverage check already in progress, skipping")));
    EXPECT_TRUE(log.contains(QStringLiteral("Coverage calculations disabled - skipping coverage check")));
    EXPECT_TRUE(log.contains(QStringLiteral("EPG update already in progress")));
}

TEST_F(CoverageTest, TheStatusNamesTheStateFirstThenTheFigures)
{
    struct Case {
        const char* name;
        double coverage;
        double baseline;
        bool checking;
        bool updating;
        const char* status;
    };
    for (const Case& c : {
             Case{"Updating", 50, 0, true, true, "Updating EPG..."},
             Case{"Checking", 50, 0, true, false, "Checking EPG Coverage..."},
             Case{"NoneEvenWithADrop", 0, 90, false, false, "No EPG Coverage"},
             Case{"Drop", 40, 80, false, false, "EPG Update Needed (40.0% drop)"},
             Case{"Figures", 75.25, 80, false, false, "EPG Coverage: 75.3% (1 providers)"},
         }) {
        SCOPED_TRACE(c.name);
        CoverageFigures figures;
        figures.coverage = c.coverage;
        figures.total = 100;
        figures.currentCoverage.insertOrAssign(QStringLiteral("A"), c.coverage);
        // One source holds all 100 channels, so the overall baseline equals the baseline of the
        // case.
        figures.totalChannels.insertOrAssign(QStringLiteral("A"), 100);
        // Zero in the table means that the source has no baseline entry at all.
        if (c.baseline > 0)
            figures.baselines.insertOrAssign(QStringLiteral("A"), c.baseline);
        EXPECT_EQ(coverageStatus(figures, c.checking, c.updating), QString::fromUtf8(c.status));
    }
}

TEST_F(CoverageTest, KeptFiguresComeBackEqualAndUnreadableBaselinesAloneAreLost)
{
    setSources({{QStringLiteral("A"), 10, 9}, {QStringLiteral("B"), 10, 2}});
    // An entry under this key must be gone from the preferences once a check has saved its
    // figures.
    window.prefs.setDouble(QStringLiteral("epg_initial_coverage"), 12);
    check();
    EXPECT_FALSE(window.prefs.contains(QStringLiteral("epg_initial_coverage")));
    test::StdoutCapture output;
    // Read straight from the preferences, so the comparison covers what the check wrote and not
    // what the tracker holds. Nine and two of twenty channels give 55 percent.
    const CoverageFigures kept = loadCoverage(window.prefs, window.globals.logger());
    EXPECT_EQ(kept.baselines, tracker.figures().baselines);
    EXPECT_DOUBLE_EQ(kept.coverage, 55.0);
    EXPECT_EQ(kept.total, 20);
    EXPECT_EQ(kept.withEpg, 11);
    EXPECT_EQ(kept.lastCheck, tracker.figures().lastCheck);

    // Only the baselines are replaced by text that does not parse. The error is logged, the map
    // stays empty and the plain numbers are read as before.
    window.prefs.setString(QStringLiteral("epg_provider_baselines"), QStringLiteral("{not json"));
    const CoverageFigures damaged = loadCoverage(window.prefs, window.globals.logger());
    EXPECT_TRUE(damaged.baselines.empty());
    EXPECT_EQ(damaged.total, 20) << "the other figures still load";
    EXPECT_TRUE(output.take().contains(QStringLiteral("[EpgCoverageTracker] Error parsing provider baselines: ")));
}

TEST_F(CoverageTest, TheReportGivesItsKeysInOrderAndADeletedSourceLosesItsBaseline)
{
    setSources({{QStringLiteral("A"), 10, 9}, {QStringLiteral("B"), 10, 2}});
    check();
    ASSERT_TRUE(tracker.figures().baselines.contains(QStringLiteral("B")));
    // Only the source entry is removed, and the next check drops the baseline that no longer has a
    // source.
    window.globals.pds.remove(QStringLiteral("B"));
    check();
    EXPECT_FALSE(tracker.figures().baselines.contains(QStringLiteral("B")));
    const Json report = tracker.getCoverageReport();
    std::vector<std::string> keys;
    // Collected in iteration order, so the comparison checks the sequence as well as the names. A
    // report that sorted its keys would fail, as currentCoverage would come before
    // overallBaseline.
    for (auto it = report.begin(); it != report.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected{"overallBaseline",
                                            "currentCoverage",
                                            "coverageDrop",
                                            "totalChannels",
                                            "channelsWithEpg",
                                            "activeProviders",
                                            "providerBaselines",
                                            "providerCurrentCoverage",
                                            "providerTotalChannels",
                                            "providerChannelsWithEpg",
                                            "providerEpgCacheAge",
                                            "lastCheck",
                                            "lastUpdate",
                                            "needsUpdate",
                                            "isChecking",
                                            "isUpdating",
                                            "fastStartupMode",
                                            "status"};
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace korvid
