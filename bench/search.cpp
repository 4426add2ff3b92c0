// korvid-bench search --channels N --movies M: the search engine alone over one source of N live channels and M
// movies. Types three queries a key at a time, searching after each key as the debounce would (its wait left out):
// a rare one that matches nothing (a full scan), a common one that stops at the row limit, and one whose later
// keys narrow the rows of the earlier ones. A key's time runs from the search's start until its rows are applied,
// the source's 1 ms pauses included. The names are lower-cased once before the first key (index_ms). Prints
// index_ms=<i> keystroke_ms_median=<m> keystroke_ms_max=<x> before the closing line.
#include "app/catalogue/memory_monitor.h"
#include "app/foundation/globals.h"
#include "app/search_guide/search_engine.h"
#include "app/search_guide/search_window_caches.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kPerCategory = 200;
// Every eighth name holds "News"; one in 5000 holds "Zulu".
constexpr std::array<const char*, 8> kWords{"News", "Sport", "Movies", "Kids", "Music", "Docs", "Local", "World"};

QString nameFor(const char* kind, int i)
{
    const QString word = i % 5000 == 17 ? QStringLiteral("Zulu") : QString::fromUtf8(kWords[i % kWords.size()]);
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kind), word).arg(i);
}

double runToEnd(korvid::search_guide::SearchEngine& engine, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    auto task = engine.searchOperation(text);
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int searchBench(const QStringList& arguments)
{
    using namespace korvid;
    const int channels = bench::optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("300000")).toInt();
    const int movies = bench::optionValue(arguments, QStringLiteral("--movies"), QStringLiteral("100000")).toInt();
    if (channels <= 0 || movies < 0) {
        std::fprintf(stderr, "--channels must be above 0 and --movies at least 0\n");
        return 2;
    }
    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    glaze::SystemClock clock;
    Globals globals(clock, prefs);
    const QString source = QStringLiteral("Source");
    ProviderDetails details;
    details.name = source;
    globals.pds.insertOrAssign(source, Provider{details});
    for (int i = 0; i < channels; ++i) {
        const QString category = QString::number(i / kPerCategory);
        if (i % kPerCategory == 0)
            globals.p.cats[source][category].categoryId = category;
        XChannel channel;
        channel.streamId = i + 1;
        channel.name = nameFor("Channel", i);
        channel.categoryId = category;
        globals.p.chans[source][category].push_back(std::move(channel));
    }
    for (int i = 0; i < movies; ++i) {
        XStream movie;
        movie.streamId = QString::number(i + 1);
        movie.name = nameFor("Movie", i);
        globals.p.vodStreams[source][QString::number(i / kPerCategory)].push_back(std::move(movie));
    }

    Logger log(clock);
    MemoryMonitor monitor(clock, log, [] { return std::int64_t{0}; });
    search_guide::SearchWindowCaches caches(clock, monitor);
    search_guide::SearchGuide guide{[](const QString&) { return std::optional<EpgProg>{}; },
                                    [](const QString&, qint64, qint64) {
                                        return std::vector<EpgProg>{};
                                    }};
    search_guide::SearchEngine engine({globals, caches, guide});
    const double indexMs = runToEnd(engine, QStringLiteral("warm up"));

    std::vector<double> keys;
    for (const QString& query : {QStringLiteral("qxz"), QStringLiteral("news"), QStringLiteral("zulu 1")}) {
        for (qsizetype length = 2; length <= query.size(); ++length)
            keys.push_back(runToEnd(engine, query.left(length)));
    }
    std::vector<double> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("index_ms=%.1f keystroke_ms_median=%.2f keystroke_ms_max=%.2f\n", indexMs, median, sorted.back());
    double total = 0;
    for (double k : keys)
        total += k;
    bench::printResult({.items = static_cast<long long>(keys.size()),
                        .seconds = total / 1000.0,
                        .mbPerSecond = std::nullopt,
                        .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("search", "search --channels N --movies M", searchBench);
