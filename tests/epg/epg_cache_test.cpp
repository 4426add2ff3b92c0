// The current-programme cache: what is on air, ranges by start, staleness and its periodic refresh.
#include "app/epg/epg_cache.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korvid {
namespace {

using test::kGuideNow;
using test::kMinute;
using test::programme;

// Tests put programmes straight into the catalogue's lists, refresh the cache by hand or through
// its timer, and read the answers back. The cache answers from its last refresh, so a changed list
// stays unseen until the next one. When the latest programme ends too soon, the cache turns stale,
// gives no answers and asks for a coverage check, which this recorder merely counts. Time moves
// only when a test advances the window's clock.
struct CoverageRecorder : EpgCoverageChecks {
    void ensureInitialCoverageCheck() override { ++checks; }
    int checks = 0;
};

// Member order matters: the cache takes a pointer to the recorder and a reference to the window's
// globals, so both are declared before it and outlive it.
class EpgCacheTest : public testing::Test {
protected:
    test::TestWindow window;
    Globals& globals = window.globals;
    CoverageRecorder coverage;
    EpgCache cache{globals, &coverage};
};

// The expected index refers to the list as written, before any sorting by the cache. A stale case
// expects -1 even where a programme is on air.
struct CurrentCase {
    std::string name;
    std::vector<std::pair<qint64, qint64>> programmes;  // minutes from now, in the catalogue's order
    int current;                                        // index of the programme on air; -1 none
    bool stale;
};

class EpgCacheCurrent : public EpgCacheTest, public testing::WithParamInterface<CurrentCase> {};

TEST_P(EpgCacheCurrent, FindsTheProgrammeOnAirUnlessTheGuideIsStale)
{
    std::vector<EpgProg>& list = globals.p.epgProgs[QStringLiteral("a")];
    for (size_t i = 0; i < GetParam().programmes.size(); ++i) {
        const auto [start, end] = GetParam().programmes[i];
        list.push_back(programme(kGuideNow + start * kMinute, kGuideNow + end * kMinute, QString::number(i)));
    }
    cache.refreshCache();
    EXPECT_EQ(cache.isStale(), GetParam().stale);
    // A refresh that finds the guide stale asks for one check at once; a fresh guide asks for
    // none.
    EXPECT_EQ(coverage.checks, GetParam().stale ? 1 : 0);
    const std::optional<EpgProg> current = cache.getCurrentProgram(QStringLiteral("a"));
    if (GetParam().current < 0)
        EXPECT_FALSE(current.has_value());
    else
        EXPECT_EQ(current, list[static_cast<size_t>(GetParam().current)]);
    EXPECT_FALSE(cache.getCurrentProgram(QStringLiteral("unknown")).has_value());
}

// The start belongs to a programme and the end does not: at minute 0, {-60, 0} is over and {0, 60}
// is on. Of two overlapping programmes the earlier start wins, so {-30, 60} beats {-10, 40} though
// listed second. The limit for staleness lies between the two neighbouring cases: a latest end 40
// minutes ahead is fresh, one 20 minutes ahead is stale and hides a programme that is on air.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgCacheCurrent,
    testing::Values(CurrentCase{"AllInTheFuture", {{10, 70}}, -1, false},
                    CurrentCase{"EndingNowIsNotCurrentStartingNowIs", {{-60, 0}, {0, 60}}, 1, false},
                    CurrentCase{"OverlappingTheFirstStartedIsCurrent", {{-10, 40}, {-30, 60}}, 1, false},
                    CurrentCase{"LatestEndsInFortyMinutes", {{-10, 40}}, 0, false},
                    CurrentCase{"LatestEndsInTwentyMinutesIsStale", {{-10, 20}}, -1, true},
                    CurrentCase{"AllEndedFifteenMinutesAgoIsStale", {{-75, -15}}, -1, true}),
    test::CaseName());

TEST_F(EpgCacheTest, RangesIncludeAProgrammeThatStartedBeforeLeaveOutOneThatEndedAndGiveNothingWhileStale)
{
    // Deliberately out of order, to show that the answer is sorted by start. For the range 0 to 30
    // minutes, -20 to 10 and 10 to 60 overlap it; -65 to -5 ended before it and 60 to 120 starts
    // after it. The end at 120 keeps the guide fresh.
    globals.p.epgProgs[QStringLiteral("a")] = {programme(kGuideNow + 60 * kMinute, kGuideNow + 120 * kMinute),
                                               programme(kGuideNow - 65 * kMinute, kGuideNow - 5 * kMinute),
                                               programme(kGuideNow - 20 * kMinute, kGuideNow + 10 * kMinute),
                                               programme(kGuideNow + 10 * kMinute, kGuideNow + 60 * kMinute)};
    cache.refreshCache();
    const std::vector<EpgProg> range =
        cache.getSortedPrograms(QStringLiteral("a"), kGuideNow, kGuideNow + 30 * kMinute);
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[0].start, kGuideNow - 20 * kMinute);
    EXPECT_EQ(range[1].start, kGuideNow + 10 * kMinute);
    EXPECT_TRUE(cache.getSortedPrograms(QStringLiteral("none"), kGuideNow, kGuideNow + 30 * kMinute).empty());

    // This programme overlaps the range, but as the latest one it ends in 10 minutes, so the guide
    // is stale and the range comes back empty.
    globals.p.epgProgs[QStringLiteral("a")] = {programme(kGuideNow - 20 * kMinute, kGuideNow + 10 * kMinute)};
    cache.refreshCache();
    ASSERT_TRUE(cache.isStale());
    EXPECT_TRUE(cache.getSortedPrograms(QStringLiteral("a"), kGuideNow, kGuideNow + 30 * kMinute).empty());
}

TEST_F(EpgCacheTest, StaleRefreshesAskForOneCoverageCheckPerFiveMinutes)
{
    globals.p.epgProgs[QStringLiteral("a")] = {programme(kGuideNow - 75 * kMinute, kGuideNow - 15 * kMinute)};
    cache.refreshCache();
    // At 100 s the guide is still stale, but the first check is too recent for another. The next
    // advance brings the total to 300 s, where the second check is due.
    window.clock.advance(100'000);
    cache.refreshCache();
    EXPECT_EQ(coverage.checks, 1);
    window.clock.advance(200'000);
    cache.refreshCache();
    EXPECT_EQ(coverage.checks, 2);

    // Fresh data makes the answers visible again.
    const qint64 now = window.clock.nowMs() / 1000;
    // Times are taken from the moved clock, in seconds as programmes use them, since kGuideNow now
    // lies five minutes back.
    globals.p.epgProgs[QStringLiteral("a")] = {programme(now - kMinute, now + 60 * kMinute)};
    cache.refreshCache();
    EXPECT_FALSE(cache.isStale());
    EXPECT_TRUE(cache.getCurrentProgram(QStringLiteral("a")).has_value());
}

TEST_F(EpgCacheTest, RefreshesEveryFiveMinutesUntilStoppedAndClears)
{
    globals.p.epgProgs[QStringLiteral("a")] = {
        programme(kGuideNow - kMinute, kGuideNow + 60 * kMinute, QStringLiteral("First"))};
    // Starting also refreshes at once: the first title is there without a call to refreshCache.
    cache.startCacheRefresh();
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("First"));

    globals.p.epgProgs[QStringLiteral("a")] = {
        programme(kGuideNow - kMinute, kGuideNow + 60 * kMinute, QStringLiteral("Second"))};
    // One second short of the 300 s period the old title must still show; the next second
    // completes it and brings the new one.
    window.clock.advance(299'000);
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("First"));
    window.clock.advance(1'000);
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("Second"));

    cache.stopCacheRefresh();
    globals.p.epgProgs[QStringLiteral("a")] = {
        programme(kGuideNow - kMinute, kGuideNow + 60 * kMinute, QStringLiteral("Third"))};
    // Two full periods pass without a refresh. The clock is then 15 minutes past kGuideNow, so the
    // second programme, which runs for 60, is still on air and its title remains.
    window.clock.advance(600'000);
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("Second"));

    // The catalogue still lists the third programme, so the empty answer comes from the cache
    // having been cleared.
    cache.clearCache();
    EXPECT_FALSE(cache.getCurrentProgram(QStringLiteral("a")).has_value());
}

}  // namespace
}  // namespace korvid
