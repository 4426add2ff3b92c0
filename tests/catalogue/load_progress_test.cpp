// Load progress tracking, the update streams and the uncaught-error hook.
#include "app/caches/cache_error.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/load_progress.h"
#include "app/catalogue/uncaught_error_hook.h"
#include "app/epg/epg_cache_key.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "tests/catalogue/recording_epg_updates.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Checks progress reports, the streams fed by them and the error hook by moving a virtual clock
// and then looking at what was recorded. UpdatesFixture builds on ProgressFixture and hands its
// clock, logger and progress tracker to the update streams, so an announcement can also be checked
// in the tracker's source states. Two things must happen before a stream's events can be seen: the
// clock reaches any delay that is due, and processEvents runs the queued deliveries. The
// table-driven tests keep their expected results in StateCase and DataUpdateCase rows.
class ProgressFixture : public ::testing::Test {
protected:
    // The order of these members matters: logger is built from clock, and progress from both, so
    // each stands after what it needs.
    glaze::VirtualClock clock;
    Logger logger{clock};
    ProgressiveUINotifier progress{clock, logger};
    QObject listener;
    std::vector<SystemLoadingState> systemStates;

    void SetUp() override
    {
        // Listening starts before the test body runs, so a report made in its first line can't be
        // missed.
        progress.systemStates().listen(&listener, [this](const SystemLoadingState& s) { systemStates.push_back(s); });
    }
    void report(qint64 done, DataType type, const char* stage, const QString& source, qint64 total,
                glaze::ValueMap info = {})
    {
        progress.reportProgress(done, type, QString::fromLatin1(stage), source, total, std::move(info));
    }
};

TEST_F(ProgressFixture, PercentIsDoneOverTotalAndZeroWithoutATotal)
{
    report(3, DataType::channels, "processing", QStringLiteral("A"), 4);
    // With a total of 0 there is nothing to divide by, so the percentage must be a plain 0, while
    // 3 of 4 above gives 75.
    report(5, DataType::vod, "processing", QStringLiteral("A"), 0);
    ASSERT_EQ(progress.recentDetails().size(), 2u);
    EXPECT_DOUBLE_EQ(progress.recentDetails()[0].percent, 75.0);
    EXPECT_DOUBLE_EQ(progress.recentDetails()[1].percent, 0.0);
}

TEST_F(ProgressFixture, KeepsTheLastHundredDetails)
{
    // The reports carry done values 0 to 100, one more than the list holds. The oldest, 0, falls
    // out, which leaves 1 at the front.
    for (int i = 0; i < 101; ++i)
        report(i, DataType::epg, "processing", QStringLiteral("A"), 1000);
    ASSERT_EQ(progress.recentDetails().size(), 100u);
    EXPECT_EQ(progress.recentDetails().front().done, 1);
}

TEST_F(ProgressFixture, ABurstGivesOneSystemStateHundredMillisecondsAfterItsLastReport)
{
    // The reports fall at 0, 5, ... 45 ms and the loop leaves the clock at 50. Advancing 94
    // reaches 144, which is 99 ms after the last report, and 1 more makes the full 100. A wait
    // counted from the first report would have ended at 100 and failed the empty check, so each
    // report has to restart it.
    for (int i = 0; i < 10; ++i) {
        report(i, DataType::channels, "processing", QStringLiteral("A"), 10);
        clock.advance(5);
    }
    clock.advance(94);
    QCoreApplication::processEvents();
    EXPECT_TRUE(systemStates.empty());
    clock.advance(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(systemStates.size(), 1u);
    // The last report was 9 of 10 in a processing stage, so the source still loads and none counts
    // as complete.
    EXPECT_TRUE(systemStates[0].isLoading);
    EXPECT_EQ(systemStates[0].completeProviders, 0);
}

struct StateCase {
    const char* name;
    std::vector<std::tuple<DataType, const char*, qint64, bool>> reports;  // type, stage, percent of 100, hasError
    bool complete;
    bool loading;
    bool error;
};
void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

// ProgressFixture already derives from Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SourceStateTest : public ProgressFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SourceStateTest, FlagsFollowTheLatestDetailOfEachPart)
{
    for (const auto& [type, stage, percent, hasError] : GetParam().reports) {
        glaze::ValueMap info;
        // The key is left out when there is no error, so the other rows also check that a missing
        // key reads as no error.
        if (hasError)
            info.insert(QStringLiteral("hasError"), true);
        // The total is fixed at 100, which lets the row's percentage serve directly as the done
        // count.
        report(percent, type, stage, QStringLiteral("News"), 100, info);
    }
    // The state is read without moving the clock or running events: source states change within
    // the report itself, unlike the delayed system state. A source that is absent makes at() throw
    // and fails the test.
    const ProviderLoadingState& state = progress.providerStates().at(QStringLiteral("News"));
    EXPECT_EQ(state.isComplete, GetParam().complete);
    EXPECT_EQ(state.isLoading, GetParam().loading);
    EXPECT_EQ(state.hasError, GetParam().error);
}

// One unfinished part keeps the whole source loading, even beside a complete one. An error ends
// loading without making the source complete. The "complete" stage counts as complete at 40
// percent too, and a second report for the same part replaces the first, so vod at 10 percent no
// longer holds the source back.
INSTANTIATE_TEST_SUITE_P(
    States, SourceStateTest,
    ::testing::Values(
        StateCase{"categories_done_channels_half",
                  {{DataType::categories, "complete", 100, false}, {DataType::channels, "processing", 50, false}},
                  false,
                  true,
                  false},
        StateCase{"half_with_error", {{DataType::channels, "processing", 50, true}}, false, false, true},
        StateCase{"complete_stage_at_forty", {{DataType::channels, "complete", 40, false}}, true, false, false},
        StateCase{"later_report_replaces_earlier",
                  {{DataType::vod, "processing", 10, false}, {DataType::vod, "complete", 100, false}},
                  true,
                  false,
                  false}),
    test::CaseName());

TEST_F(ProgressFixture, RemovingASourceForgetsItsStateAndDetails)
{
    report(1, DataType::channels, "complete", QStringLiteral("News"), 1);
    report(1, DataType::channels, "complete", QStringLiteral("Sport"), 1);
    // Both sources have one detail each. Removing one must take its entry from the state table and
    // from the recent list, and leave the other source's detail in place.
    progress.removeProvider(QStringLiteral("News"));
    EXPECT_EQ(progress.providerStates().count(QStringLiteral("News")), 0u);
    ASSERT_EQ(progress.recentDetails().size(), 1u);
    EXPECT_EQ(progress.recentDetails()[0].sourceName, QStringLiteral("Sport"));
}

// --- update streams ---

class UpdatesFixture : public ProgressFixture {
protected:
    test::RecordingEpgUpdates epg{clock};
    CatalogueUpdates updates{clock, logger, progress, epg};
    QStringList categoryEvents, channelEvents, vodEvents;

    // Kept out of SetUp so that a test can choose the moment at which it starts to listen.
    void listenAll()
    {
        updates.onCategoryUpdate().listen(&listener, [this](const QString& s) { categoryEvents << s; });
        updates.onChannelUpdate().listen(&listener, [this](const QString& s) { channelEvents << s; });
        updates.onVodUpdate().listen(&listener, [this](const QString& s) { vodEvents << s; });
    }
};

TEST_F(UpdatesFixture, EventsArriveAfterTheCurrentStepAndOnlyToListenersOfThatMoment)
{
    QStringList early, late;
    updates.onChannelUpdate().listen(&listener, [&](const QString& s) { early << s; });
    updates.notifyChannelUpdate(QStringLiteral("A"));
    // This listener joins after the announcement but before its delivery. It must still get
    // nothing, because the receivers are settled when the announcement is made.
    updates.onChannelUpdate().listen(&listener, [&](const QString& s) { late << s; });
    EXPECT_TRUE(early.isEmpty());  // not yet: delivered after the current step
    QCoreApplication::processEvents();
    EXPECT_EQ(early, QStringList{QStringLiteral("A")});
    EXPECT_TRUE(late.isEmpty());
}

// The four numbers are the events expected on each stream for one call, and reported tells whether
// the tracker should know the source afterwards.
struct DataUpdateCase {
    const char* name;
    const char* type;
    int categories, channels, vod, epgCalls;
    bool reported;
};
void PrintTo(const DataUpdateCase& c, std::ostream* out)
{
    *out << c.name;
}

class DataUpdateTest : public UpdatesFixture, public ::testing::WithParamInterface<DataUpdateCase> {};

TEST_P(DataUpdateTest, ReportsThePartCompleteAndAnnouncesItOnItsStream)
{
    listenAll();
    updates.notifyDataUpdate(QStringLiteral("Src"), QString::fromLatin1(GetParam().type));
    QCoreApplication::processEvents();
    EXPECT_EQ(categoryEvents.size(), GetParam().categories);
    EXPECT_EQ(channelEvents.size(), GetParam().channels);
    EXPECT_EQ(vodEvents.size(), GetParam().vod);
    EXPECT_EQ(epg.announced().size(), GetParam().epgCalls);
    EXPECT_EQ(progress.providerStates().count(QStringLiteral("Src")), GetParam().reported ? 1u : 0u);
    if (GetParam().reported) {
        EXPECT_TRUE(progress.providerStates().at(QStringLiteral("Src")).isComplete);
    }
}

// The type is matched without regard to case, and series are announced on the vod stream. An
// unknown type announces nothing and leaves no source state behind.
INSTANTIATE_TEST_SUITE_P(DataTypes, DataUpdateTest,
                         ::testing::Values(DataUpdateCase{"categories", "categories", 1, 0, 0, 0, true},
                                           DataUpdateCase{"channels", "channels", 0, 1, 0, 0, true},
                                           DataUpdateCase{"series_in_capitals", "SERIES", 0, 0, 1, 0, true},
                                           DataUpdateCase{"epg", "epg", 0, 0, 0, 1, true},
                                           DataUpdateCase{"unknown_type", "posters", 0, 0, 0, 0, false}),
                         test::CaseName());

TEST_F(UpdatesFixture, FlushDeliversPendingAnnouncementsOfEveryTable)
{
    listenAll();
    // The first notify of a table entry is announced at once and the second waits for the
    // interval. The flush sends that waiting one, so A appears twice, while B has nothing waiting
    // and appears once.
    updates.categoryNotifier(QStringLiteral("A")).notify();
    updates.categoryNotifier(QStringLiteral("A")).notify();  // pending
    updates.vodNotifier(QStringLiteral("B")).notify();
    updates.flushAllThrottledNotifiers();
    QCoreApplication::processEvents();
    EXPECT_EQ(categoryEvents, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    EXPECT_EQ(vodEvents, QStringList{QStringLiteral("B")});
    // Going well past the interval shows that the flushed announcement isn't sent again by its
    // timer.
    clock.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(categoryEvents.size(), 2);
}

TEST(EpgCacheKeyTest, IsThePrefixAndTheSourceName)
{
    EXPECT_EQ(getEpgCacheKey(QStringLiteral("My TV")), QStringLiteral("processed-epg-fixed-My TV"));
}

// --- uncaught-error hook ---

TEST(UncaughtErrorHookTest, DropsNetworkErrorsAndRepeatsWithinFiveSeconds)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    QStringList reports;
    UncaughtErrorHook hook(logger, clock, [&](const QString& r) { reports << r; });
    // A dropped network error still returns true, so the result says that the error was dealt
    // with, not that it was reported.
    EXPECT_TRUE(hook.handle(QStringLiteral("SocketException: Connection refused"), QStringLiteral("#0")));
    EXPECT_TRUE(hook.handle(QStringLiteral("TimeoutException after 0:00:10"), QStringLiteral("#0")));
    EXPECT_TRUE(reports.isEmpty());

    hook.handle(QStringLiteral("Bad state: no element"), QStringLiteral("#0 main"));
    // At 4999 ms the repeat is still inside the window and is dropped. One more millisecond makes
    // 5000 since the first report, and the error is reported again. The dropped repeat therefore
    // doesn't restart the window.
    clock.advance(4999);
    hook.handle(QStringLiteral("Bad state: no element"), QStringLiteral("#0 main"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("Uncaught async error: Bad state: no element\n#0 main")});
    clock.advance(1);
    hook.handle(QStringLiteral("Bad state: no element"), QStringLiteral("#0 main"));
    EXPECT_EQ(reports.size(), 2);
}

constexpr std::int64_t kRepeatGapMs = UncaughtErrorHook::kRepeatWindowMs;

TEST(UncaughtErrorHookTest, JudgesByTheErrorsKindNotByWordsInItsText)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    QStringList reports;
    UncaughtErrorHook hook(logger, clock, [&](const QString& r) { reports << r; });
    // Quoting an address or an image name does not make an error a network one.
    hook.handle(QStringLiteral("Bad state: no channel for http://panel/live/1.ts"));
    // A full window passes between the errors, so the repeat rule can't be the reason for a
    // missing report.
    clock.advance(kRepeatGapMs);
    hook.handle(QStringLiteral("Null check failed in image grid"));
    clock.advance(kRepeatGapMs);
    // A classified network error is dropped whatever its text says.
    const CacheError refused(CacheError::Kind::network, QStringLiteral("guide update stopped"));
    // The text holds no network wording, so only the kind carried by the exception pointer can
    // cause the drop.
    hook.handle(QStringLiteral("guide update stopped"), {}, std::make_exception_ptr(refused));
    // With no stack given, the line break after the error text stays and ends the report.
    EXPECT_EQ(reports,
              (QStringList{QStringLiteral("Uncaught async error: Bad state: no channel for http://panel/live/1.ts\n"),
                           QStringLiteral("Uncaught async error: Null check failed in image grid\n")}));
}

}  // namespace
}  // namespace korvid
