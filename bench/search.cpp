// korvid-bench search --channels N --movies M: the search screen offscreen over one source of N live channels and
// M movies. Types three queries into its field a key at a time: a rare one that matches nothing (full scans), a
// common one that stops at the row limit, and one whose later keys narrow the rows of the earlier ones. A key's
// time runs from the start of its search (the debounce before it left out) until its rows are on screen, the
// scans' pauses included; the event loop's longest pause is measured throughout. The first search lowers every
// name (index_ms). Prints index_ms=<i> keystroke_ms_median=<m> keystroke_ms_max=<x> max_gui_gap_ms=<g> before the
// closing line.
#include "app/catalogue/memory_monitor.h"
#include "app/foundation/globals.h"
#include "app/search/search_engine.h"
#include "app/search/search_list.h"
#include "app/search/search_window_caches.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using namespace korvid;

constexpr int kPerCategory = 200;
constexpr int kDeadlineMs = 60'000;
// Every eighth name holds "News"; one in 5000 holds "Zulu".
constexpr std::array<const char*, 8> kWords{"News", "Sport", "Movies", "Kids", "Music", "Docs", "Local", "World"};

QString nameFor(const char* kind, int i)
{
    const QString word = i % 5000 == 17 ? QStringLiteral("Zulu") : QString::fromUtf8(kWords[i % kWords.size()]);
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kind), word).arg(i);
}

void fillSource(Globals& globals, const QString& source, int channels, int movies)
{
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
}

// Types one key into the field as a keyboard would.
void typeKey(QLineEdit& field, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&field, &release);
}

// Milliseconds from the start of the field's search until its rows are on screen; -1 when they never came.
double untilShown(const search::SearchList& screen, const QElapsedTimer& clock, const qint64& startedNs)
{
    const search::SearchEngine& engine = screen.engine();
    const QString key = screen.searchText().toLower().trimmed();
    QElapsedTimer deadline;
    deadline.start();
    while (engine.lastSearchQuery() != key || engine.isSearching()) {
        if (deadline.elapsed() > kDeadlineMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return static_cast<double>(clock.nsecsElapsed() - startedNs) / 1e6;
}

int searchBench(const QStringList& arguments)
{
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
    fillSource(globals, QStringLiteral("Source"), channels, movies);

    Logger log(clock);
    MemoryMonitor monitor(clock, log, [] { return std::int64_t{0}; });
    search::SearchWindowCaches caches(clock, monitor);
    search::SearchScreenServices services;
    services.globals = &globals;
    services.caches = &caches;
    services.guide = {[](const QString&) { return std::optional<EpgProg>{}; },
                      [](const QString&, qint64, qint64) {
                          return std::vector<EpgProg>{};
                      }};
    search::SearchList screen(services);
    screen.resize(1280, 720);
    screen.show();
    QLineEdit& field = *screen.searchField();

    QElapsedTimer elapsed;
    elapsed.start();
    qint64 startedNs = 0;
    QObject::connect(&screen.engine(), &search::SearchEngine::searchStarted, &screen,
                     [&](const QString&) { startedNs = elapsed.nsecsElapsed(); });
    const auto clearField = [&] {
        bench::runFor(search::SearchList::kSecondSearchMs + 100);  // the later trigger, answered from the cache
        field.clear();
        bench::runFor(search::SearchEngine::kDebounceMs + 100);
    };

    field.setText(QStringLiteral("warm up"));
    const double indexMs = untilShown(screen, elapsed, startedNs);
    clearField();

    bench::GapMeter gaps;
    std::vector<double> keys;
    for (const QString& query : {QStringLiteral("qxz"), QStringLiteral("news"), QStringLiteral("zulu 1")}) {
        for (qsizetype length = 1; length <= query.size(); ++length) {
            const QChar typed = query.at(length - 1);
            typeKey(field, typed == u' ' ? Qt::Key_Space : Qt::Key_A + (typed.toLatin1() - 'a'), QString(typed));
            if (length >= 2)
                keys.push_back(untilShown(screen, elapsed, startedNs));
        }
        clearField();
    }
    if (indexMs < 0 || std::find(keys.begin(), keys.end(), -1.0) != keys.end()) {
        std::fprintf(stderr, "a search did not finish within %d s\n", kDeadlineMs / 1000);
        return 1;
    }
    std::vector<double> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("index_ms=%.1f keystroke_ms_median=%.2f keystroke_ms_max=%.2f max_gui_gap_ms=%.1f\n", indexMs, median,
                sorted.back(), gaps.maxGapMs());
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
