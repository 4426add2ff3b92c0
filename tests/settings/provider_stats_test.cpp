// A source's statistics page over caches seeded in the test's own folders: the rows, clearing, refreshing, the
// formatters and names that must not reach outside the cache folder.
#include "tests/settings/settings_fixture.h"

#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/settings/provider_stats.h"
#include "app/settings/provider_stats_page.h"
#include "app/settings/setting_controls.h"
#include "glaze/directories.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>

#include <stdexcept>

namespace korvid::settings::test {
namespace {

using json = nlohmann::ordered_json;
using korvid::test::runTask;

// Tests the statistics page of one source against real cache files and an in-memory catalogue. The
// fixture empties the cache folder and registers the source, seed() fills the caches through their
// own write calls, and the page then loads, clears or refreshes while the tests read its table and
// the toasts. Loading is asynchronous, so tests wait on the page's running count of finished loads
// before they look. Cache entries and catalogue counts have separate origins, which is why
// clearing removes the first and keeps the second. The formatters are tested by direct calls.
const QString kSource = QStringLiteral("My TV");

QString cacheFolder()
{
    return QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("CCache"));
}

class ProviderStatsTest : public testing::Test {
protected:
    // The members are already built when this body runs, so the folder is removed after the cache
    // objects exist. They have to create what they need when something is written.
    ProviderStatsTest()
    {
        QDir(cacheFolder()).removeRecursively();
        ProviderDetails details;
        details.name = kSource;
        // The refresh looks the source up here; once it is removed, the page reports "Provider not
        // found".
        f.globals.pds.insertOrAssign(kSource, Provider{details});
    }

    // Writes one entry in the order the chunk cache needs: begin gives a session, the chunk goes
    // in at index 0, and finalize closes the same session. The session is checked before it is
    // dereferenced. A failed step ends this helper only, not the calling test.
    void writeChunked(const QString& key, DataType type, const json& chunk, qint64 items)
    {
        const auto session = runTask(chunks.beginIncrementalWrite(key, type));
        ASSERT_TRUE(session);
        ASSERT_TRUE(runTask(chunks.writeIncrementalChunk(key, chunk, 0, items, *session)));
        ASSERT_TRUE(runTask(chunks.finalizeIncrementalWrite(key, *session)));
    }

    // The categories in one piece, the series and the guide in chunks, and a catalogue of 2 live categories with
    // 3 channels.
    void seed(const QString& name = kSource)
    {
        ASSERT_TRUE(runTask(metadata.writeJsonMetadata(QStringLiteral("processed-categories-") + name,
                                                       json{{"categories", json::array({1, 2})}})));
        writeChunked(QStringLiteral("processed-series-") + name, DataType::series, json{{"series", {{"a", 1}}}}, 1);
        // Two channels with two programmes each. The later start of channel "one" comes first, so
        // the earliest and the latest have to be searched for. The programme without a start still
        // counts, giving 4 programmes, but adds nothing to the time range.
        const json guide{{"epg_chans", {{"one", {{"n", "One"}}}, {"two", {{"n", "Two"}}}}},
                         {"epg_progs",
                          {{"one", json::array({{{"s", kStart + 7200}}, {{"s", kStart}}})},
                           {"two", json::array({{{"s", kStart + 3600}}, {{"t", "no start"}}})}}}};
        // 2 channels and 4 programmes make the 6 items.
        writeChunked(QStringLiteral("processed-epg-fixed-") + name, DataType::epg, guide, 6);
        // The catalogue lives in memory and not in the cache folder, so clearing the cache leaves
        // its counts alone. Categories of 2 and 1 channels give the 3 live channels.
        auto& categories = f.globals.p.cats[name];
        categories.insertOrAssign(QStringLiteral("c1"), XCategory{});
        categories.insertOrAssign(QStringLiteral("c2"), XCategory{});
        f.globals.p.chans[name][QStringLiteral("c1")].resize(2);
        f.globals.p.chans[name][QStringLiteral("c2")].resize(1);
    }

    // Returns only after the first load, so callers can read the table at once.
    ProviderStatsPage* open(const QString& name = kSource)
    {
        auto* page = f.open(new ProviderStatsPage(f.services(), name), QStringLiteral("ProviderStatsPage"));
        waitForLoads(page, 1);
        return page;
    }
    // The number is the total since the page was opened, not the loads still to come: after open()
    // the next load is number 2. The assertion reports a wait that ended too early.
    void waitForLoads(ProviderStatsPage* page, int loads)
    {
        f.settle([&] { return page->loadsFinished() >= loads; });
        ASSERT_GE(page->loadsFinished(), loads);
    }
    // Needs an item in every row of the column, as the cell is dereferenced unchecked.
    static QStringList column(const ProviderStatsPage* page, int index)
    {
        QStringList texts;
        for (int row = 0; row < page->table()->rowCount(); ++row)
            texts.append(page->table()->item(row, index)->text());
        return texts;
    }

    static constexpr qint64 kStart = 1'700'000'000;  // the virtual clock's start, in seconds
    // Must be declared before the two caches, which are built with its logger and clock. Members
    // are built in this order and destroyed in reverse.
    SettingsFixture f;
    UnifiedChunkCache chunks{f.globals.logger(), f.clock};
    json_metadata_cache::JsonMetadataCache metadata{f.globals.logger()};
};

TEST_F(ProviderStatsTest, TheTableShowsTheCachesTheCatalogueAndTheGuide)
{
    seed();
    ProviderStatsPage* page = open();
    EXPECT_EQ(column(page, 0),
              (QStringList{
                  QStringLiteral("Categories"), QStringLiteral("Series (chunked)"), QStringLiteral("EPG (chunked)"),
                  QStringLiteral("Live TV Categories"), QStringLiteral("Live Channels"),
                  QStringLiteral("VOD Categories"), QStringLiteral("VOD Streams"), QStringLiteral("Series Categories"),
                  QStringLiteral("Series Streams"), QStringLiteral("EPG Channels"), QStringLiteral("EPG Programs"),
                  QStringLiteral("Earliest Program"), QStringLiteral("Latest Program")}));
    const QStringList sizes = column(page, 1);
    // The first three rows are cache entries, whose sizes depend on what was stored on disk, so
    // the exact check starts at the fourth.
    EXPECT_EQ(sizes.mid(3),
              (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4"),
                           QStringLiteral("-"), QStringLiteral("-")}));
    const QStringList times = column(page, 2);
    // The earliest programme starts exactly at the virtual clock's time and the latest 7200
    // seconds later. The exact texts hold only because opening the page does not move that clock
    // on.
    EXPECT_EQ(times.at(11), QStringLiteral("0s ago"));
    EXPECT_EQ(times.at(12), QStringLiteral("in 2h 0m"));
    // Stops here if there are no statistics, since the lines below dereference them.
    ASSERT_TRUE(page->stats());
    EXPECT_EQ(page->totalLine()->text(), QStringLiteral("Total size: ") + formatStatsBytes(page->stats()->totalBytes));
    EXPECT_GT(page->stats()->totalBytes, 0);
    EXPECT_FALSE(page->emptyLine()->isVisible());
}

TEST_F(ProviderStatsTest, ClearingRemovesTheKeysAndKeepsTheCountsAndButtons)
{
    seed();
    ProviderStatsPage* page = open();
    page->clearButton()->activate();
    // Clearing is followed by another load, the second for this page.
    waitForLoads(page, 2);
    // The toast is awaited separately, as the end of the load does not show that the message is
    // already out.
    f.settle([&] { return f.toasts.contains(QStringLiteral("Provider cache cleared")); });
    EXPECT_EQ(f.toasts.first(), QStringLiteral("Clearing cache for My TV..."));
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("Provider cache cleared")));
    EXPECT_TRUE(page->stats()->entries.empty());
    // Asks the caches themselves, so an entry that was merely hidden from the table would be
    // noticed.
    EXPECT_FALSE(runTask(chunks.hasChunkedData(QStringLiteral("processed-series-My TV"))));
    EXPECT_FALSE(runTask(metadata.readJsonMetadata(QStringLiteral("processed-categories-My TV"))));
    EXPECT_TRUE(page->emptyLine()->isVisible());
    EXPECT_EQ(page->emptyLine()->text(), QStringLiteral("No cache data found for My TV"));
    // The source's name is part of this text, and markup in a name must not be rendered.
    EXPECT_EQ(page->emptyLine()->textFormat(), Qt::PlainText);
    // With the three cache rows gone, "Live Channels" moves up from row 4 to row 1.
    EXPECT_EQ(column(page, 0).at(1), QStringLiteral("Live Channels"));
    EXPECT_EQ(column(page, 1).at(1), QStringLiteral("3"));
    EXPECT_EQ(page->totalLine()->text(), QStringLiteral("Total size: 0 B"));
    EXPECT_TRUE(page->clearButton()->isVisible());
    EXPECT_TRUE(page->refreshButton()->isVisible());
}

TEST_F(ProviderStatsTest, AKeyThatCannotBeRemovedIsNamed)
{
    seed();
    // A folder where the one-piece entry's file would be: no removal of a file takes it away.
    const QString blocker = QDir(*metadata.directory()).filePath(QStringLiteral("processed-vod-My TV.json.gz"));
    // The inner folder keeps the blocking one from being empty, so removing it as a plain
    // directory fails too.
    ASSERT_TRUE(QDir().mkpath(QDir(blocker).filePath(QStringLiteral("inside"))));
    ProviderStatsPage* page = open();
    page->clearButton()->activate();
    waitForLoads(page, 2);
    // The first toast announces the clearing and the second gives the result.
    f.settle([&] { return f.toasts.size() >= 2; });
    // The message names the kind of data, not the key of the entry.
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Could not clear the cache of My TV: VOD"));
    EXPECT_FALSE(f.toasts.contains(QStringLiteral("Provider cache cleared")));
}

TEST_F(ProviderStatsTest, RefreshReloadsTheSourceAndTellsHowItWent)
{
    // A copy, changed before the page is built with it, so that the page gets the replaced reload
    // function.
    SettingsServices services = f.services();
    QStringList reloaded;
    bool fail = true;
    // The name is taken by value, so it lives in the coroutine's frame. The flag is captured by
    // reference, which lets the test switch from failure to success on the same page.
    services.reloadSource = [&](QString name) -> QCoro::Task<> {
        reloaded.append(name);
        if (fail)
            throw std::runtime_error("The panel refused the account");
        co_return;
    };
    auto* page = f.open(new ProviderStatsPage(services, kSource), QStringLiteral("ProviderStatsPage"));
    waitForLoads(page, 1);
    page->refreshButton()->activate();
    // One refresh adds two finished loads, whether it fails or succeeds: the count goes from 1 to
    // 3, and below to 5.
    waitForLoads(page, 3);
    EXPECT_EQ(reloaded, QStringList{kSource});
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.first(), QStringLiteral("Refreshing data for My TV..."));
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Failed to refresh data: The panel refused the account"));
    EXPECT_EQ(f.toastDurations.back(), 5000);

    fail = false;
    page->refreshButton()->activate();
    waitForLoads(page, 5);
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Provider data refreshed"));

    // Removed while the page is still open, so the page has to look the source up again at each
    // refresh.
    f.globals.pds.remove(kSource);
    f.toasts.clear();
    runTask(page->refreshProviderData());
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("Provider not found: My TV")});
    // Still the two earlier calls: for an unknown source the page stops before it reaches the
    // reload function.
    EXPECT_EQ(reloaded.size(), 2);
}

TEST_F(ProviderStatsTest, KeysOfANameWithPathPartsStayInsideTheCacheFolder)
{
    // The stores refuse such keys outright, so the page finds nothing and its clearing reaches nothing outside.
    const QString name = QStringLiteral("../../../x");
    // Places such a key could reach if it were joined to a folder unchecked. In
    // "processed-series-../../../x" the first ".." is part of a name, the second cancels that name
    // and the third climbs one level. From unified_chunks that leads to x in the cache folder, and
    // from the cache folder to x beside it.
    const QStringList outside{QDir(cacheFolder()).filePath(QStringLiteral("x/keep")),
                              QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("x/keep")),
                              QDir(cacheFolder()).filePath(QStringLiteral("unified_chunks/x/keep")),
                              QDir(cacheFolder()).filePath(QStringLiteral("metadata/x.json.gz"))};
    for (const QString& path : outside) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // The files stay empty, as only their existence is checked after the clearing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ProviderStatsPage* page = open(name);
    EXPECT_TRUE(page->stats()->entries.empty());
    page->clearButton()->activate();
    waitForLoads(page, 2);
    for (const QString& path : outside)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // Finding nothing to remove counts as success, not as a failure to clear.
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("Provider cache cleared")));
}

TEST_F(ProviderStatsTest, KeysMoveBetweenTheTableAndTheButtons)
{
    ProviderStatsPage* page = open();
    // Opening alone may not have moved the focus yet, and the key presses depend on where it is.
    f.settle([&] { return f.focused() == page; });
    EXPECT_EQ(f.focused(), page);
    f.press(Qt::Key_Down);  // the short table cannot scroll: the buttons come next
    EXPECT_EQ(f.focused(), page->clearButton());
    f.press(Qt::Key_Right);
    EXPECT_EQ(f.focused(), page->refreshButton());
    f.press(Qt::Key_Left);
    EXPECT_EQ(f.focused(), page->clearButton());
    // Up from a button returns the focus to the page, which handles the table's scrolling.
    f.press(Qt::Key_Up);
    EXPECT_EQ(f.focused(), page);
    f.press(Qt::Key_Escape);
    f.settle();
    EXPECT_EQ(f.depth(), 1);
}

// An expected text of "date" is a marker, not literal output: the test replaces it with the
// formatted day.
struct TimeCase {
    const char* name;
    qint64 secondsFromNow;  // negative: in the past
    bool until;             // formatUntil, else formatAgo
    const char* expected;
};

class StatsTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(StatsTimes, ReadAsTheTableShowsThem)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QDateTime time = now.addSecs(GetParam().secondsFromNow);
    const QString text = GetParam().until ? formatUntil(time, now) : formatAgo(time, now);
    const QString expected = QString::fromUtf8(GetParam().expected);
    // The day is formatted from the same local time the formatter gets, so the result does not
    // depend on the machine's time zone.
    EXPECT_EQ(text, expected == u"date" ? time.toString(QStringLiteral("yyyy-MM-dd")) : expected);
}

// The cases sit on either side of each change of form. Past times drop the minutes from 4 hours on
// and turn into a date at 7 days; future times keep the minutes up to 23h 59m and change to days
// at 24 hours. A time on the wrong side of now gets the other function's wording, so formatAgo of
// a moment 90 minutes ahead gives "in 1h 30m".
INSTANTIATE_TEST_SUITE_P(ProviderStats, StatsTimes,
                         testing::Values(TimeCase{"Ago59s", -59, false, "59s ago"},
                                         TimeCase{"Ago3h59m", -(3 * 3600 + 59 * 60), false, "3h 59m ago"},
                                         TimeCase{"Ago4h", -4 * 3600, false, "4h ago"},
                                         TimeCase{"Ago6d", -6 * 86400, false, "6d ago"},
                                         TimeCase{"Ago7dIsTheDate", -7 * 86400, false, "date"},
                                         TimeCase{"AgoOfAFutureTime", 90 * 60, false, "in 1h 30m"},
                                         TimeCase{"UntilOfAPastTime", -3 * 3600, true, "3h 0m ago"},
                                         TimeCase{"Until90m", 90 * 60, true, "in 1h 30m"},
                                         TimeCase{"Until23h59m", 23 * 3600 + 59 * 60, true, "in 23h 59m"},
                                         TimeCase{"Until24h", 24 * 3600, true, "in 1d"},
                                         TimeCase{"Until59s", 59, true, "in 59s"}),
                         korvid::test::CaseName());

TEST(ProviderStatsFormat, BytesAndCounts)
{
    // Two decimals even for plain bytes, unlike formatCacheBytes, and a negative size reads as
    // zero. 1536 / 1024 gives 1.50 KB, while 1,048,575 bytes stays in KB and rounds up to 1024.00.
    // TB is the largest unit, so 2048 of them are not converted further. The LL suffix keeps that
    // product from overflowing an int.
    const std::vector<std::pair<qint64, const char*>> bytes{
        {0, "0 B"},
        {-5, "0 B"},
        {1023, "1023.00 B"},
        {1536, "1.50 KB"},
        {1'048'575, "1024.00 KB"},
        {1'048'576, "1.00 MB"},
        {1024LL * 1024 * 1024 * 1024 * 2048, "2048.00 TB"},
    };
    for (const auto& [count, text] : bytes)
        EXPECT_EQ(formatStatsBytes(count), QString::fromLatin1(text)) << count;
    EXPECT_EQ(formatCount(0), QStringLiteral("0"));
    // The grouping character depends on the locale, so all non-digits are stripped before
    // comparing. The next check shows that there was at least one, as the digits alone are 7
    // characters.
    EXPECT_EQ(formatCount(1'234'567).remove(QRegularExpression(QStringLiteral("\\D"))), QStringLiteral("1234567"));
    EXPECT_GT(formatCount(1'234'567).size(), 7) << "thousands are grouped";
}

}  // namespace
}  // namespace korvid::settings::test
