// The memory monitor, the evictable caches, the memoiser and the notifiers, in virtual time with a fake memory
// reading.
#include "app/catalogue/evictable_cache.h"
#include "app/catalogue/memory_monitor.h"
#include "app/catalogue/string_memoizer.h"
#include "app/catalogue/throttled_notifier.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvid {
namespace {

// Runs the memory monitor against a reading that the tests set by hand, and lets its callbacks and
// the caches react. A test changes resident, then starts the monitor or advances one sample
// interval, and reads the effects from calls, the samples or a cache's length. The caches and the
// memoiser are given the same monitor, so a critical sample reaches them with no call from the
// test. The notifier tests need only a clock and have a fixture of their own.
constexpr std::int64_t kMiB = 1'048'576;

class MemoryFixture : public ::testing::Test {
protected:
    glaze::VirtualClock clock;
    Logger logger{clock};
    std::int64_t resident = 100 * kMiB;
    bool unreadable = false;
    // The reader looks at resident and unreadable each time it is called, so a test can change the
    // next sample after the monitor has been built. It is built before window and calls, which is
    // fine because nothing is sampled until monitoring starts.
    MemoryMonitor monitor{clock, logger, [this]() -> std::int64_t {
                              if (unreadable)
                                  throw std::runtime_error("no /proc");
                              return resident;
                          }};
    // Owner object for the callbacks; they are dropped when their owner is destroyed.
    QObject window;
    QStringList calls;

    void registerBoth(const QString& tag)
    {
        // Low is registered before critical on purpose: the critical action still has to run
        // first, which shows that the order doesn't come from registration.
        monitor.registerLowMemoryCallback(&window, [this, tag] { calls << tag + QStringLiteral(":low"); });
        monitor.registerCriticalMemoryCallback(&window, [this, tag] { calls << tag + QStringLiteral(":critical"); });
    }
};

TEST_F(MemoryFixture, ExactlyFiveHundredMebibytesIsHighAndOneByteMoreIsCritical)
{
    registerBoth(QStringLiteral("a"));
    resident = 500 * kMiB;
    // Starting takes a sample immediately, so the level set just above is judged without moving
    // the clock.
    monitor.startMonitoring();
    EXPECT_EQ(calls, QStringList{QStringLiteral("a:low")});

    calls.clear();
    // The critical limit is exclusive: 500 MiB exactly runs only the low action, and one byte more
    // runs both.
    resident = 500 * kMiB + 1;
    clock.advance(MemoryMonitor::kSampleIntervalMs);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a:critical"), QStringLiteral("a:low")}));
}

TEST_F(MemoryFixture, SamplesEveryThirtySecondsAndKeepsTwenty)
{
    monitor.startMonitoring();
    monitor.startMonitoring();  // a second start does nothing
    EXPECT_EQ(monitor.samples().size(), 1u);
    resident = 7;
    clock.advance(29'999);
    EXPECT_EQ(monitor.samples().size(), 1u);
    clock.advance(1);
    ASSERT_EQ(monitor.samples().size(), 2u);
    EXPECT_EQ(monitor.samples().back().residentBytes, 7);

    // Two samples exist, and 19 more intervals make 21 taken. With room for 20, the first one at
    // 100 MiB is dropped and the front reads 7.
    clock.advance(19LL * MemoryMonitor::kSampleIntervalMs);  // the 21st check
    ASSERT_EQ(monitor.samples().size(), 20u);
    EXPECT_EQ(monitor.samples().front().residentBytes, 7);  // the first check's sample is gone
}

TEST_F(MemoryFixture, UnreadableMemoryGivesAZeroSampleThatCrossesNothing)
{
    registerBoth(QStringLiteral("a"));
    // The reader now throws. The monitor must absorb this and store a zero, which lies below both
    // limits, so no callback runs.
    unreadable = true;
    monitor.startMonitoring();
    ASSERT_EQ(monitor.samples().size(), 1u);
    EXPECT_EQ(monitor.samples().front(), MemorySnapshot{0});
    EXPECT_TRUE(calls.isEmpty());
}

struct TrendCase {
    const char* name;
    std::vector<int> mebibytes;
    MemoryTrend expected;
};
void PrintTo(const TrendCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrendTest : public MemoryFixture, public ::testing::WithParamInterface<TrendCase> {};

TEST_P(TrendTest, FollowsTheMeansOfTheLastTwoGroupsOfFive)
{
    bool first = true;
    for (int mib : GetParam().mebibytes) {
        resident = mib * kMiB;
        // Starting supplies the first sample and each later value needs one interval, so the
        // number of samples equals the length of the list.
        if (first)
            monitor.startMonitoring();
        else
            clock.advance(MemoryMonitor::kSampleIntervalMs);
        first = false;
    }
    EXPECT_EQ(memoryTrendText(monitor.getMemoryTrend()), memoryTrendText(GetParam().expected));
}

// Two groups of five need ten samples, so nine stay stable however steeply they rise. Means of 100
// and 116 differ by 16 percent and count as increasing, but 115 is exactly 15 percent and doesn't,
// so the limit itself is still stable.
INSTANTIATE_TEST_SUITE_P(
    Trends, TrendTest,
    ::testing::Values(TrendCase{"one_sample", {100}, MemoryTrend::stable},
                      TrendCase{"nine_samples_rising", {10, 20, 30, 40, 50, 60, 70, 80, 90}, MemoryTrend::stable},
                      TrendCase{"ten_rising_sixteen_percent",
                                {100, 100, 100, 100, 100, 116, 116, 116, 116, 116},
                                MemoryTrend::increasing},
                      TrendCase{"ten_rising_fifteen_percent",
                                {100, 100, 100, 100, 100, 115, 115, 115, 115, 115},
                                MemoryTrend::stable},
                      TrendCase{"ten_falling", {100, 100, 100, 100, 100, 80, 80, 80, 80, 80}, MemoryTrend::decreasing}),
    test::CaseName());

TEST_F(MemoryFixture, RapidGrowthAboveTheHighMarkRunsTheLowActionsAgain)
{
    registerBoth(QStringLiteral("a"));
    resident = 250 * kMiB;
    monitor.startMonitoring();
    // The start and these four intervals give five samples of 250 MiB, the older group. Four of
    // 310 follow, and the tenth completes the newer group.
    for (int i = 0; i < 4; ++i)
        clock.advance(MemoryMonitor::kSampleIntervalMs);
    resident = 310 * kMiB;  // high, and more than 15 % over the older five
    for (int i = 0; i < 4; ++i)
        clock.advance(MemoryMonitor::kSampleIntervalMs);
    // Cleared so that only the tenth sample's calls are seen. It runs the low action once for its
    // level and once for the trend, as 310 over 250 is a rise of 24 percent.
    calls.clear();
    clock.advance(MemoryMonitor::kSampleIntervalMs);  // the tenth sample
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a:low"), QStringLiteral("a:low")}));
}

TEST_F(MemoryFixture, AThrowingCallbackDoesNotStopTheOthersAndAClosedWindowsCallbacksGo)
{
    auto closing = std::make_unique<QObject>();
    monitor.registerLowMemoryCallback(&window, [] { throw std::runtime_error("boom"); });
    monitor.registerLowMemoryCallback(closing.get(), [this] { calls << QStringLiteral("closed window"); });
    monitor.registerLowMemoryCallback(&window, [this] { calls << QStringLiteral("second"); });
    // The owner dies before the first sample. Its callback sits between the throwing one and the
    // last, so the pass has to get past both to reach "second".
    closing.reset();
    resident = 400 * kMiB;
    monitor.startMonitoring();
    EXPECT_EQ(calls, QStringList{QStringLiteral("second")});
}

TEST_F(MemoryFixture, ACallbackRegisteredDuringAPassWaitsForTheNextPass)
{
    monitor.registerLowMemoryCallback(&window, [this] {
        calls << QStringLiteral("outer");
        // Adds to the list while it is being run. The second pass runs the first inner callback
        // and registers another, which waits in turn, so inner appears once and not twice.
        monitor.registerLowMemoryCallback(&window, [this] { calls << QStringLiteral("inner"); });
    });
    resident = 400 * kMiB;
    monitor.startMonitoring();
    EXPECT_EQ(calls, QStringList{QStringLiteral("outer")});
    calls.clear();
    clock.advance(MemoryMonitor::kSampleIntervalMs);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("outer"), QStringLiteral("inner")}));
}

TEST_F(MemoryFixture, TextForms)
{
    EXPECT_EQ(MemorySnapshot{157 * kMiB + kMiB / 2}.toString(),
              QStringLiteral("MemorySnapshot(RSS: 157.5MB, Heap: 0.0/0.0MB)"));
    EXPECT_EQ(memoryTrendText(MemoryTrend::increasing), QStringLiteral("MemoryTrend.increasing"));
    // This reads the real process, so only a positive result can be expected.
    EXPECT_GT(readResidentSetSize(), 0);
}

// --- EvictableCache ---

class CacheFixture : public MemoryFixture {};

TEST_F(CacheFixture, PutIntoAFullCacheEvictsTheEntryReadLongestAgo)
{
    EvictableCache<QString, int> cache(2, clock, monitor);
    cache.put(QStringLiteral("A"), 1);
    cache.put(QStringLiteral("B"), 2);
    clock.advance(60'000);
    // A read renews an entry's place as well as a store does. Without it A and B would have equal
    // times, and the test couldn't tell reading from storing.
    EXPECT_EQ(cache.get(QStringLiteral("B")), 2);  // B read just now, A a minute ago
    cache.put(QStringLiteral("C"), 3);
    EXPECT_EQ(cache.get(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("B")), 2);
    EXPECT_EQ(cache.get(QStringLiteral("C")), 3);
}

TEST_F(CacheFixture, UsesAtOneInstantEvictInTheOrderTheyHappened)
{
    EvictableCache<QString, int> cache(2, clock, monitor);
    cache.put(QStringLiteral("A"), 1);
    cache.put(QStringLiteral("B"), 2);
    // The clock stands still here, so times alone can't rank the entries. The uses run A, B, A, B,
    // which leaves A as the least recently used when C needs room.
    EXPECT_EQ(cache.get(QStringLiteral("A")), 1);  // same clock reading as both stores
    cache.put(QStringLiteral("B"), 20);            // a key already held evicts nothing
    EXPECT_EQ(cache.length(), 2);
    cache.put(QStringLiteral("C"), 3);  // A was used before B's second store
    EXPECT_EQ(cache.get(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("B")), 20);
    cache.clear();
    EXPECT_EQ(cache.length(), 0);
}

TEST_F(CacheFixture, AnEntryReadEveryMinuteStillExpiresAnHourAfterItWasStored)
{
    EvictableCache<QString, int> cache(10, clock, monitor);
    cache.put(QStringLiteral("k"), 1);
    // The last pass reads the entry at exactly 3,600,000 ms, and it is still valid. One
    // millisecond later it is gone: reads don't extend its life, and the hour counts from the
    // store.
    for (int minute = 1; minute <= 60; ++minute) {
        clock.advance(60'000);
        ASSERT_EQ(cache.get(QStringLiteral("k")), 1) << "minute " << minute;
    }
    clock.advance(1);
    EXPECT_EQ(cache.get(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(cache.length(), 0);
}

TEST_F(CacheFixture, TheSweepDropsExpiredEntriesEveryFiveMinutes)
{
    EvictableCache<QString, int> cache(10, clock, monitor);
    cache.put(QStringLiteral("old"), 1);
    clock.advance(3'500'000);
    cache.put(QStringLiteral("new"), 2);
    clock.advance(100'001);  // "old" is past its hour; a sweep falls due in this stretch
    // "old" expires at 3,600,001 ms, the time now reached. One whole interval more is sure to
    // contain a sweep after that, while "new" is then only about 400 seconds old.
    clock.advance(EvictableCache<QString, int>::kSweepIntervalMs);
    // The length is checked before any read, so it was the sweep that removed the entry and not a
    // lookup.
    EXPECT_EQ(cache.length(), 1);
    EXPECT_EQ(cache.get(QStringLiteral("new")), 2);
}

TEST_F(CacheFixture, CriticalMemoryTrimsToHalfTheMaximumSize)
{
    EvictableCache<int, int> cache(1000, clock, monitor);
    for (int i = 0; i < 800; ++i)
        cache.put(i, i);
    // 600 MiB is above the critical limit. Half of the maximum 1000 is 500, so 300 of the 800
    // entries go, keys 0 to 299, as nothing was read after being stored.
    resident = 600 * kMiB;
    monitor.startMonitoring();
    EXPECT_EQ(cache.length(), 500);
    EXPECT_EQ(cache.get(0), std::nullopt);  // the least recently used went first
    EXPECT_EQ(cache.get(799), 799);
}

TEST_F(CacheFixture, ADestroyedCacheLeavesNoCallbackBehind)
{
    {
        // The inner scope destroys the cache while the monitor lives on, so the critical sample
        // below would call into it if its callback were still registered.
        EvictableCache<int, int> cache(4, clock, monitor);
        cache.put(1, 1);
    }
    resident = 600 * kMiB;
    monitor.startMonitoring();  // would crash on a dangling callback
    SUCCEED();
}

TEST_F(CacheFixture, MemoizerSplitsLowerCasesAndRemembers)
{
    StringMemoizer memo(clock, monitor);
    EXPECT_EQ(memo.splitWords(QStringLiteral("  Sky  Sports ")),
              (QStringList{QStringLiteral("sky"), QStringLiteral("sports")}));
    // Blank stretches around words give no entries, yet an empty text gives a list with one empty
    // entry and not an empty list.
    EXPECT_EQ(memo.splitWords(QString()), QStringList{QString()});
    EXPECT_EQ(memo.toLowerCase(QStringLiteral("BBC One")), QStringLiteral("bbc one"));
    // The repeated call must give the same answer when it comes from memory.
    EXPECT_EQ(memo.toLowerCase(QStringLiteral("BBC One")), QStringLiteral("bbc one"));
}

// --- ThrottledNotifier ---

class NotifierFixture : public ::testing::Test {
protected:
    glaze::VirtualClock clock;
    int calls = 0;
    ThrottledNotifier notifier{clock, 100, [this] {
                                   ++calls;
                               }};
};

TEST_F(NotifierFixture, ABurstGivesOneCallAtItsStartAndOneWhenTheIntervalEnds)
{
    // The first call goes out at 0 ms. Those at 10 and 20 merge into one that waits until 100,
    // counted from the first call: 20 + 79 = 99 is too early, and 1 more releases it.
    notifier.notify();
    clock.advance(10);
    notifier.notify();
    clock.advance(10);
    notifier.notify();
    EXPECT_EQ(calls, 1);
    clock.advance(79);
    EXPECT_EQ(calls, 1);
    clock.advance(1);
    EXPECT_EQ(calls, 2);
    clock.advance(1000);
    EXPECT_EQ(calls, 2);
}

TEST_F(NotifierFixture, FlushMakesThePendingCallNowAndTheCancelledTimerCallsNothing)
{
    notifier.notify();
    clock.advance(10);
    notifier.notify();
    clock.advance(10);
    notifier.notify();
    // The flush comes at 20 ms and makes the waiting call itself. The timer due at 100 must then
    // find nothing left to do.
    notifier.flush();
    EXPECT_EQ(calls, 2);
    clock.advance(1000);
    EXPECT_EQ(calls, 2);
    notifier.flush();  // nothing pending
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace korvid
