// The cache debug page over file stores in the test's own folders: the walk, the report, the keys and the watchdog.
#include "tests/settings/settings_fixture.h"

#include "app/caches/file_cache_manager.h"
#include "app/settings/cache_scan.h"
#include "app/settings/debug_cache_page.h"
#include "app/settings/ui_watchdog.h"
#include "glaze/directories.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace korvid::settings::test {
namespace {

// Checks the cache scan from the bare function up to the page that shows it, and then the watchdog
// by itself. One tree of real files is built for the suite and only read afterwards, so the
// expected totals are sums of the numbers passed to writeFiles. The page test puts a gate before
// the real scan: while the gate is shut the page must stay loading and responsive, and once it
// opens the report must appear. Time there is the fixture's clock, moved by hand, so ticks and
// scroll positions come out exactly.
void writeFiles(const QString& directory, int count, int bytesEach)
{
    QDir().mkpath(directory);
    const QByteArray body(bytesEach, 'x');
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(directory).filePath(QStringLiteral("f%1").arg(i)));
        // A fatal assertion returns from this helper only; the caller goes on with fewer files and
        // its counts then fail too.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
}

// The three stores under the test's temporary folder: the general store with 50,000 files (ten of its own, the
// rest in five subfolders), the image store with files only in a subfolder, and no no-cache store at all.
class CacheTree : public testing::Test {
protected:
    // Runs once for the whole suite, as writing 50,003 files for every test would be slow. Tests
    // must therefore leave the tree as they find it.
    static void SetUpTestSuite()
    {
        const QString stores = QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("file_stores"));
        // Files left by an earlier run would be counted as well, since writeFiles only overwrites
        // those of the same name.
        QDir(stores).removeRecursively();
        general = QDir(stores).filePath(QStringLiteral("CCache"));
        images = QDir(stores).filePath(QStringLiteral("CCacheImages"));
        // Only the path is set. The folder must stay absent, because the third report is expected
        // to say that it does not exist.
        noCache = QDir(stores).filePath(QStringLiteral("CCacheNoCache"));
        // Together with the loop below this makes 10 + 5 * 9998 = 50,000 files. The 100-byte size
        // sets the folder's own files apart from the one-byte files in the subfolders.
        writeFiles(general, 10, 100);
        for (int folder = 0; folder < 5; ++folder)
            writeFiles(QDir(general).filePath(QStringLiteral("d%1").arg(folder)), 9998, 1);
        writeFiles(QDir(images).filePath(QStringLiteral("poster")), 3, 2048);
    }

    static inline QString general;
    static inline QString images;
    static inline QString noCache;
};

TEST_F(CacheTree, TheScanCountsWholeTreesAndSamplesEachFoldersOwnFiles)
{
    const std::atomic_bool cancel = false;
    const CacheScan scan = scanCaches(cancel);
    ASSERT_FALSE(scan.error);
    ASSERT_EQ(scan.reports.size(), 3U);

    const CacheDirectoryReport& first = scan.reports[0];
    EXPECT_EQ(first.label, QStringLiteral("Primary Cache (CCache)"));
    EXPECT_EQ(first.path, general);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.files, 50'000);
    EXPECT_EQ(first.subdirectories, 5);
    // 1000 bytes from the folder's own files and 49,990 from the subfolders: 50,990 in all.
    EXPECT_EQ(first.bytes, 10 * 100 + 5 * 9998);
    ASSERT_EQ(first.samples.size(), kMaxSamples);
    for (const QString& sample : first.samples) {
        // The prefix ends in "/f", so a file from a subfolder such as d0/f1 would fail here.
        EXPECT_TRUE(sample.startsWith(general + QStringLiteral("/f"))) << sample.toStdString();
        EXPECT_TRUE(sample.contains(QStringLiteral(" (100 B, modified: "))) << sample.toStdString();
    }

    const CacheDirectoryReport& second = scan.reports[1];
    EXPECT_EQ(second.path, images);
    EXPECT_EQ(second.files, 3);
    EXPECT_EQ(second.subdirectories, 1);
    EXPECT_EQ(second.bytes, 3 * 2048);
    EXPECT_TRUE(second.samples.isEmpty()) << "the files lie in a subfolder";

    const CacheDirectoryReport& third = scan.reports[2];
    EXPECT_FALSE(third.exists);
    // With no store folder to use directly, the reported path has the store's name twice, one
    // inside the other.
    EXPECT_EQ(third.path, QDir(noCache).filePath(QStringLiteral("CCacheNoCache"))) << "the fall-back path";
    EXPECT_EQ(third.files, 0);

    EXPECT_EQ(scan.totalFiles, 50'003);
    EXPECT_EQ(scan.totalDirectories, 6);
    EXPECT_TRUE(scan.logLines.contains(QStringLiteral("\U0001F50D DEBUG CACHE: Using direct cache directory for "
                                                      "CCache: ") +
                                       general));
}

TEST_F(CacheTree, ACancelledScanStopsEarly)
{
    // The flag is set before the walk starts. The test asks only for a count short of the full
    // 50,000, so a walk may count some files before it looks at the flag.
    const std::atomic_bool cancel = true;
    EXPECT_LT(countDirectoryTree(general, cancel).files, 50'000);
}

TEST(CacheScanFormat, BytesTakeOneDecimalFromAKilobyteOn)
{
    // The unit is chosen before rounding: 1,048,575 bytes is still below a megabyte, and 1023.999
    // KB then rounds to "1024.0 KB".
    const std::vector<std::pair<qint64, const char*>> cases{
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {1'073'741'824, "1.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatCacheBytes(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(CacheTree, ThePageScansOffTheGuiThreadAndShowsTheReport)
{
    SettingsFixture f;
    // A low window makes the report taller than the viewport, which the scrolling part below
    // depends on.
    f.view.resize(800, 400);
    // Starts with no permits, so the scan blocks in acquire() until the test releases one.
    QSemaphore gate;
    std::atomic<QThread*> scanThread = nullptr;
    auto* page = f.open(new DebugCachePage(f.services(),
                                           [&gate, &scanThread](const std::atomic_bool& cancel) {
                                               // Stored before the thread blocks, so the test can
                                               // learn that the scan has begun and on which thread.
                                               scanThread = QThread::currentThread();
                                               gate.acquire();
                                               return scanCaches(cancel);
                                           }),
                        QStringLiteral("DebugCachePage"));
    f.settle([&] { return scanThread.load() != nullptr; });
    ASSERT_NE(scanThread.load(), nullptr);
    EXPECT_NE(scanThread.load(), QThread::currentThread());
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(page->shownTexts().contains(QStringLiteral("Scanning cache directories...")));
    // The GUI thread goes on while the walk is held: the watchdog ticks and the page takes keys.
    f.advance(1000);
    // 1000 ms of window time holds two watchdog periods of 500 ms.
    EXPECT_EQ(page->watchdog().ticks(), 2);
    EXPECT_EQ(f.focused(), page);

    gate.release();
    f.settle([&] { return page->hasScanned(); });
    ASSERT_TRUE(page->hasScanned());
    const QStringList texts = page->shownTexts();
    // Relies on a value following directly after its label in shownTexts(). A label that is
    // missing or last gives an empty string, so the comparison fails without reading past the
    // list.
    const auto valueOf = [&texts](const char* label) {
        const qsizetype at = texts.indexOf(QString::fromLatin1(label));
        return at >= 0 && at + 1 < texts.size() ? texts[at + 1] : QString();
    };
    EXPECT_EQ(valueOf("Directories Scanned"), QStringLiteral("3"));
    EXPECT_EQ(valueOf("Total Files"), QStringLiteral("50003"));
    EXPECT_TRUE(valueOf("Platform").startsWith(QStringLiteral("linux \u2022 "))) << valueOf("Platform").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Directory not found")));
    EXPECT_TRUE(texts.contains(QStringLiteral("No files discovered in this directory.")));
    EXPECT_TRUE(texts.contains(QDir(noCache).filePath(QStringLiteral("CCacheNoCache"))));
    for (const QLabel* label : page->scrollArea()->widget()->findChildren<QLabel*>()) {
        // With automatic format detection, a path that looks like markup would be rendered instead
        // of shown as it is.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The rows' names stand on one line.
        if (label->text() == QStringLiteral("Directories Scanned") || label->text() == QStringLiteral("Total Files")) {
            // Less than two line spacings high means that the text has not wrapped.
            EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << label->text().toStdString();
        }
    }

    // Keys scroll by the window's clock; Up at the start is left to others.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    f.settle();
    // More than 200 pixels of room are needed, or the first Down would be cut short at the end.
    ASSERT_GT(bar->maximum(), 200);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // Sent by hand so that the accepted flag can be read afterwards. The cast is needed because
    // event() is public in QObject but protected in QWidget.
    static_cast<QObject*>(page)->event(&up);
    EXPECT_FALSE(up.isAccepted());
    f.press(Qt::Key_Down);
    f.advance(200);
    EXPECT_EQ(bar->value(), 200);
    f.press(Qt::Key_PageDown);
    f.advance(200);
    // Page Down adds 85% of the viewport height, cut to whole pixels and capped at the end of the
    // range.
    EXPECT_EQ(bar->value(),
              std::min(bar->maximum(), 200 + static_cast<int>(0.85 * page->scrollArea()->viewport()->height())));
    f.press(Qt::Key_Escape);
    f.settle();
    EXPECT_EQ(f.depth(), 1);
}

TEST(CacheWatchdog, WarnsOnlyWhenATickComesMoreThanAPeriodLate)
{
    SettingsFixture f;
    f.performanceLog.clear();
    // Must be in place before start(), whose message is expected as the first line of the cleared
    // log.
    f.globals.logger().setLineSink([&f](const QString& line) { f.performanceLog.append(line); });
    UiWatchdog watchdog(f.clock, f.globals.logger(), [] { return QStringLiteral("_isLoading=false, mounted=true"); });
    watchdog.start();
    f.advance(20 * UiWatchdog::kPeriodMs);
    EXPECT_EQ(watchdog.ticks(), 20);
    EXPECT_EQ(watchdog.warnings(), 0) << "an idle page keeps its ticks on time";

    // A GUI thread busy for 1.6 s runs the next tick 1.1 s late.
    watchdog.tick(f.clock.monotonicUs() + 1'600'000);
    EXPECT_EQ(watchdog.warnings(), 1);
    const QStringList& lines = f.performanceLog.lines();
    ASSERT_GE(lines.size(), 2);
    // A warning writes two lines, the lateness and then the state from the callback, so it is the
    // last but one.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(
        QStringLiteral("\u26A0\uFE0F WATCHDOG: UI thread may be frozen! Tick #21 came 1100 ms late")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Current state - _isLoading=false, mounted=true")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("\U0001F415 WATCHDOG: Starting UI thread watchdog")));
}

}  // namespace
}  // namespace korvid::settings::test
