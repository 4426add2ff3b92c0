// The processed guide on disk as a stand-in for a download: freshness, loading into the in-memory window, clearing.
#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_cache_manager.h"
#include "app/epg/epg_receiver.h"
#include "app/epg/epg_request_table.h"
#include "app/epg/epg_update_notifier.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <memory>
#include <vector>

namespace korvid {
namespace {

using test::kGuideNow;
using test::kHour;

struct SilentNotifier : EpgUpdateNotifier {
    void notifyEpgUpdate(const QString&) override {}
    void queueStreamedEpgNotification(const QString&) override {}
    void notifyEpgProgress(const QString&, qint64, qint64, bool) override {}
};

Json programmeJson(qint64 start, qint64 end, const char* title)
{
    return Json{{"t", title}, {"d", ""}, {"i", ""}, {"s", start}, {"e", end}, {"o", 0}};
}

constexpr const char* kGuideAddress = "http://guide.invalid/x.xml";

class EpgCacheManagerTest : public testing::Test {
protected:
    EpgCacheManagerTest() { test::runTask(chunks.deleteChunkedData(getEpgCacheKey(QStringLiteral("src")))); }

    // The source's processed guide, one chunk per entry, finished or not, recorded as made from `address` (none:
    // a guide written before addresses were recorded).
    void writeGuide(const std::vector<Json>& chunkList, bool finished = true,
                    std::optional<QString> address = QString::fromLatin1(kGuideAddress))
    {
        const QString key = getEpgCacheKey(QStringLiteral("src"));
        Json info = Json::object();
        if (address)
            info[kGuideSourceField] = guideSourceTag(*address).toStdString();
        const auto session = test::runTask(chunks.beginIncrementalWrite(key, DataType::epg, info));
        ASSERT_TRUE(session);
        for (size_t i = 0; i < chunkList.size(); ++i)
            ASSERT_TRUE(
                test::runTask(chunks.writeIncrementalChunk(key, chunkList[i], static_cast<int>(i), 1, *session)));
        if (finished) {
            ASSERT_TRUE(test::runTask(chunks.finalizeIncrementalWrite(key, *session)));
        }
    }

    test::TestWindow window;
    Globals& globals = window.globals;
    UnifiedChunkCache chunks{globals.logger(), window.clock};
    EpgRequestTable requests;
    SilentNotifier notifier;
    EpgReceiver receiver{globals, notifier, requests};
    EpgCache cache{globals};
    EpgCacheManager manager{globals, chunks, cache, receiver};
};

struct FreshnessCase {
    std::string name;
    bool written;
    bool finished;
    qint64 ageHours;
    bool refresh;
    std::optional<QString> recordedAddress = QString::fromLatin1(kGuideAddress);
};

class EpgCacheFreshness : public EpgCacheManagerTest, public testing::WithParamInterface<FreshnessCase> {};

TEST_P(EpgCacheFreshness, AFinishedGuideYoungerThanSixHoursStandsIn)
{
    if (GetParam().written)
        writeGuide({Json{{"epg_chans", {{"a", {{"n", "A"}, {"i", ""}}}}}}}, GetParam().finished,
                   GetParam().recordedAddress);
    window.clock.advance(GetParam().ageHours * kHour * 1000);
    EXPECT_EQ(test::runTask(
                  manager.shouldRefreshData(QString::fromLatin1(kGuideAddress), getEpgCacheKey(QStringLiteral("src")))),
              GetParam().refresh);
}

INSTANTIATE_TEST_SUITE_P(Epg, EpgCacheFreshness,
                         testing::Values(FreshnessCase{"WrittenFiveHoursAgo", true, true, 5, false},
                                         FreshnessCase{"WrittenSevenHoursAgo", true, true, 7, true},
                                         FreshnessCase{"CutOffHalfWay", true, false, 0, true},
                                         FreshnessCase{"NoProcessedGuide", false, false, 0, true},
                                         FreshnessCase{"MadeFromAnotherAddress", true, true, 0, true,
                                                       QStringLiteral("http://other.invalid/x.xml")},
                                         FreshnessCase{"WrittenBeforeAddressesWereRecorded", true, true, 0, true,
                                                       std::nullopt}),
                         test::CaseName());

// Chunks in either key form load alike; only programmes of the in-memory window with real times enter.
TEST_F(EpgCacheManagerTest, LoadsTheInMemoryWindowOfEveryChunk)
{
    globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = {test::liveChannel(QStringLiteral("a"), 0, 0),
                                                                   test::liveChannel(QStringLiteral("b"), 0, 0)};
    writeGuide({Json{{"epg_chans", {{"a", {{"n", "A"}, {"i", ""}}}}},
                     {"epg_progs",
                      {{"a",
                        {programmeJson(kGuideNow - kHour, kGuideNow + kHour, "On air"),
                         programmeJson(kGuideNow - 3 * kHour, kGuideNow - 2 * kHour, "Ended"),
                         programmeJson(kGuideNow + 5 * kHour, kGuideNow + 6 * kHour, "Too far"),
                         programmeJson(0, kGuideNow + kHour, "No start")}}}}},
                Json{{"epgChans", {{"b", {{"n", "B"}, {"i", ""}}}}},
                     {"epgProgs", {{"b", {programmeJson(kGuideNow, kGuideNow + kHour, "Camel")}}}}}});

    EXPECT_TRUE(test::runTask(manager.loadCachedEpgForProvider(QStringLiteral("src"))));
    ASSERT_EQ(globals.p.epgChans.size(), 2);
    ASSERT_NE(globals.p.epgProgs.find(QStringLiteral("a")), nullptr);
    ASSERT_EQ(globals.p.epgProgs.find(QStringLiteral("a"))->size(), 1u);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("a"))->at(0).title, QStringLiteral("On air"));
    ASSERT_NE(globals.p.epgProgs.find(QStringLiteral("b")), nullptr);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("b"))->at(0).title, QStringLiteral("Camel"));
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("On air"));
    // The in-memory window ends 4 h ahead, so a guide from the cache alone never has 12 h of future.
    EXPECT_FALSE(test::runTask(manager.shouldRelyOnCachedEpg(QStringLiteral("src"))));
}

// A read of the processed guide replaces each channel it holds, across its chunks, and leaves other channels alone:
// a programme retitled since the last pass does not stay beside the new one.
TEST_F(EpgCacheManagerTest, AGuideReadReplacesTheChannelsItHolds)
{
    globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = {test::liveChannel(QStringLiteral("a"), 0, 0)};
    globals.p.epgProgs.insertOrAssign(QStringLiteral("a"),
                                      {EpgProg{QStringLiteral("Old title"), {}, kGuideNow, kGuideNow + kHour}});
    globals.p.epgProgs.insertOrAssign(QStringLiteral("c"),
                                      {EpgProg{QStringLiteral("Other"), {}, kGuideNow, kGuideNow + kHour}});
    writeGuide({Json{{"epg_progs", {{"a", {programmeJson(kGuideNow, kGuideNow + kHour, "New title")}}}}},
                Json{{"epg_progs", {{"a", {programmeJson(kGuideNow + kHour, kGuideNow + 2 * kHour, "Next")}}}}}});

    EXPECT_TRUE(test::runTask(manager.loadCachedEpgForProvider(QStringLiteral("src"))));
    const std::vector<EpgProg>* a = globals.p.epgProgs.find(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    std::vector<QString> titles;
    for (const EpgProg& programme : *a)
        titles.push_back(programme.title);
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("New title"), QStringLiteral("Next")}));
    ASSERT_NE(globals.p.epgProgs.find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("c"))->at(0).title, QStringLiteral("Other"));
}

// A chunk damaged on disk costs its own channels only: the chunks around it still load.
struct DamageCase {
    const char* name;
    QByteArray bytes;  // what chunk 1 holds instead of its guide
};

class EpgCacheManagerDamage : public EpgCacheManagerTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(EpgCacheManagerDamage, ACorruptChunkIsSkippedAndTheRestLoads)
{
    std::vector<Json> guide;
    for (const char* id : {"a", "b", "c"})
        guide.push_back(Json{{"epg_chans", {{id, {{"n", id}, {"i", ""}}}}},
                             {"epg_progs", {{id, {programmeJson(kGuideNow - kHour, kGuideNow + kHour, id)}}}}});
    writeGuide(guide);
    const QString key = getEpgCacheKey(QStringLiteral("src"));
    const QString chunk =
        QDir(*chunks.baseDirectory())
            .filePath(UnifiedChunkCache::directoryNameForKey(key) + QStringLiteral("/chunk_1.json.gz"));
    ASSERT_TRUE(test::writeFile(chunk, GetParam().bytes));

    EXPECT_TRUE(test::runTask(manager.loadCachedEpgForProvider(QStringLiteral("src"))));
    EXPECT_EQ(globals.p.epgChans.keys(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(globals.p.epgProgs.keys(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("c"))->title, QStringLiteral("c"));
}

INSTANTIATE_TEST_SUITE_P(
    Epg, EpgCacheManagerDamage,
    testing::Values(
        DamageCase{"BrokenGzip", QByteArray("\x1f\x8b broken", 9)},
        DamageCase{"CutOffText", QByteArray(R"({"epg_chans":{"b":{"n":"b","i":""}},"epg_progs":{"b":[{"t")")},
        DamageCase{"NotAnObject", QByteArray(R"([{"epg_chans":{"b":{"n":"b","i":""}}}])")},
        DamageCase{
            "ProgrammeTimeAsText",
            QByteArray(R"({"epg_chans":{"b":{"n":"b","i":""}},"epg_progs":{"b":[{"t":"b","s":"soon","e":1}]}})")}),
    test::CaseName());

TEST_F(EpgCacheManagerTest, AMissingGuideLoadsNothing)
{
    EXPECT_FALSE(test::runTask(manager.loadCachedEpgForProvider(QStringLiteral("src"))));
    EXPECT_TRUE(globals.p.epgProgs.empty());
}

TEST_F(EpgCacheManagerTest, ClearingWithoutSourcesEmptiesTheInMemoryGuideAndTheCache)
{
    globals.p.epgProgs[QStringLiteral("a")] = {
        EpgProg{QStringLiteral("On air"), {}, kGuideNow - 60, kGuideNow + kHour}};
    globals.p.epgChans.insertOrAssign(QStringLiteral("a"), EpgChan{QStringLiteral("A"), {}});
    cache.refreshCache();
    ASSERT_TRUE(cache.getCurrentProgram(QStringLiteral("a")).has_value());
    test::runTask(manager.clearEpgCache());
    EXPECT_TRUE(globals.p.epgProgs.empty());
    EXPECT_TRUE(globals.p.epgChans.empty());
    EXPECT_FALSE(cache.getCurrentProgram(QStringLiteral("a")).has_value());
}

// A clock whose steady time moves 3 ms at every reading, as on a GUI thread busy with a long count, over real
// timers: work that gives the event loop a turn after so much time does so here after a few readings.
class BusyClock final : public glaze::Clock {
public:
    ~BusyClock() override { stop(); }
    [[nodiscard]] std::int64_t nowMs() const override { return test::kGuideNowMs; }
    [[nodiscard]] std::int64_t monotonicUs() const override { return _readUs += 3000; }
    [[nodiscard]] std::unique_ptr<glaze::Timer> createTimer(QObject* parent = nullptr) const override
    {
        return _timers.createTimer(parent);
    }

private:
    mutable std::atomic<std::int64_t> _readUs{0};
    glaze::SystemClock _timers;
};

QCoro::Task<> askWhetherToRely(EpgCacheManager& manager, bool& answer, bool& finished)
{
    answer = co_await manager.shouldRelyOnCachedEpg(QStringLiteral("src"));
    finished = true;
}

// The count of a source's channels with programmes gives the event loop turns on a long list. What happens during a
// turn is met when the count goes on: lists replaced by shorter ones are read as they stand, and a window closed
// meanwhile ends the count without touching what it left.
struct CountTurnCase {
    std::string name;
    bool closeWindow;
};

class EpgCacheCountTurns : public testing::TestWithParam<CountTurnCase> {};

TEST_P(EpgCacheCountTurns, ListsChangedOrAWindowClosedDuringATurnAreMet)
{
    BusyClock clock;
    test::WindowValues window(clock);
    Globals& globals = window.globals;
    UnifiedChunkCache chunks{globals.logger(), clock};
    EpgRequestTable requests;
    SilentNotifier notifier;
    EpgReceiver receiver{globals, notifier, requests};
    EpgCache cache{globals};
    auto manager = std::make_unique<EpgCacheManager>(globals, chunks, cache, receiver);
    constexpr int kCategoryLength = 4000;
    for (int category = 0; category < 3; ++category) {
        std::vector<XChannel>& list = globals.p.chans[QStringLiteral("src")][QString::number(category)];
        for (int i = 0; i < kCategoryLength; ++i) {
            XChannel channel = test::liveChannel(QStringLiteral("g%1").arg(i % 10), 0, 0);
            channel.streamId = category * kCategoryLength + i;
            list.push_back(channel);
        }
    }
    for (int i = 0; i < 10; ++i)
        globals.p.epgProgs[QStringLiteral("g%1").arg(i)] = {
            EpgProg{QStringLiteral("Show"), {}, kGuideNow, kGuideNow + kHour}};

    bool answer = true;
    bool finished = false;
    QCoro::Task<> asking = askWhetherToRely(*manager, answer, finished);
    ASSERT_FALSE(finished) << "the count gave the event loop no turn";
    // The count is part-way through: every list is replaced (the old ones freed), the one it walks by a short one.
    for (int category = 0; category < 3; ++category)
        globals.p.chans[QStringLiteral("src")][QString::number(category)] = std::vector<XChannel>(10);
    if (GetParam().closeWindow)
        manager.reset();
    test::runTask(std::move(asking));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(answer) << "a guide the window never loaded is no stand-in";
}

INSTANTIATE_TEST_SUITE_P(Epg, EpgCacheCountTurns,
                         testing::Values(CountTurnCase{"ListsReplaced", false}, CountTurnCase{"WindowClosed", true}),
                         test::CaseName());

}  // namespace
}  // namespace korvid
