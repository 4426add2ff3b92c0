// korvid-bench cache-scan: the cache debug page's scan of a general store of N files, with a 16 ms heartbeat on the
// GUI thread that reports the longest pause the scan (and the drawing of its report) caused there.
#include "app/foundation/globals.h"
#include "app/foundation/log/performance_log.h"
#include "app/settings/debug_cache_page.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/directories.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace korvid::bench {

namespace {

constexpr int kFilesPerFolder = 1000;
constexpr int kHeartbeatMs = 16;

// Puts file i in folder d(i / 1000) and makes each folder when its first file is due: file 2500
// goes to d2, made at file 2000. Stops with false at the first folder or file that fails, leaving
// what was written so far. With no files it returns true and makes no folder.
bool writeStore(const QString& store, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = QDir(store).filePath(QStringLiteral("d%1").arg(i / kFilesPerFolder));
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(QDir(folder).filePath(QString::number(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write("cached body") < 0)
            return false;
    }
    return true;
}

// Writes the store, opens the page on it and runs the event loop until the page says it has
// scanned. Returns 2 when the temporary folder or the store cannot be made.
int runCacheScan(const QStringList& arguments)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
    // Text that is not a number turns into 0, and a negative count is raised to 0, so -5 runs the
    // scan with no files written.
    const int files = std::max(0, optionValue(arguments, QStringLiteral("--files"), QStringLiteral("100000")).toInt());
    const QString store = QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("file_stores/CCache"));
    if (!writeStore(store, files)) {
        std::fprintf(stderr, "cannot write the store under %s\n", qPrintable(sandbox.path()));
        return 2;
    }

    glaze::SystemClock clock;
    glaze::PreferencesStore preferences(sandbox.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(preferences);
    Globals globals(clock, prefs);
    PerformanceLog log;
    QWidget view;
    view.resize(1280, 720);
    glaze::UiKit* kit = glaze::UiKit::install(&view, clock);
    kit->navigator().setHome(new QWidget(&view));
    view.show();
    settings::SettingsServices services{globals, globals.logger(), clock, log, {}, {}, {}, {}, {}};
    // Error text from the page's tasks goes to stderr, which keeps stdout for the figures.
    services.start = [](QCoro::Task<> task) {
        glaze::startGuarded(std::move(task), [](const QString& text, const std::exception_ptr&) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        });
    };

    QElapsedTimer sinceBeat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    // restart() returns the time since the last beat and begins the next interval. Beats on time
    // read about 16, so a result near that means no pause; if the thread is held for 100 ms, the
    // next beat reads at least 100.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceBeat.restart()); });
    QElapsedTimer total;
    // Starts before the page is built, so the printed seconds include its construction and first
    // drawing, which the gap figure leaves out.
    total.start();
    auto* page = new settings::DebugCachePage(services);
    kit->navigator().pushPageRoute(page, QStringLiteral("DebugCachePage"));
    // The page's first drawing (fonts, style) is not the scan's: the heartbeat starts once the scan has begun.
    while (!page->isLoading() && !page->hasScanned())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Must run before the first beat, because restart() needs a started timer. A small store may
    // already be scanned by now; then the loop below does not run, no beat fires and the gap
    // prints as 0.
    sinceBeat.start();
    heartbeat.start(kHeartbeatMs);
    while (!page->hasScanned())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    std::printf("files=%d seconds=%.3f max_gui_gap_ms=%lld\n", files, seconds, longestGapMs);
    // Closes the page's route while the services, globals and clock it was built on are still
    // there.
    kit->navigator().popAll();
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("cache-scan", "cache-scan [--files N]: the cache debug page's scan of N cached files",
                     runCacheScan);

}  // namespace korvid::bench
