// korvid-bench details [--channels N] [--movies M]: opens, offscreen, the favourites manager over N live channels,
// the watch-history page (50 movie cards matched against M movies) and a cached series of 40 seasons of 50
// episodes, each once, timing the opening up to its first full paint once its lists are in (the channels grouped,
// the history's titles found, the series' episodes read). Prints favourites_open_ms=<f> history_open_ms=<h>
// series_open_ms=<s> max_gui_gap_ms=<g>, the last being the GUI thread's longest stretch away from its event loop in
// all three, then max_gui_busy_ms=<b>, the most CPU time one such stretch took, and each page's own longest stretch
// on standard error.
#include "app/caches/json_metadata_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/details/favorites.h"
#include "app/details/series_details.h"
#include "app/details/watch_history_dialog.h"
#include "app/foundation/globals.h"
#include "app/foundation/watch_history.h"
#include "app/shell/app.h"
#include "app/shell/wiring/details_wiring.h"
#include "bench/bench_command.h"
#include "bench/bench_window.h"
#include "glaze/guarded_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace {

using namespace korvid;

constexpr int kCategories = 100;

// CPU time of the calling thread in ns: what it worked, whatever else the machine ran meanwhile.
qint64 callingThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest stretch of the GUI thread timed with it, in ms, and the most CPU time one such stretch took (which,
// unlike the stretch, does not grow when other processes hold the machine).
struct Gaps {
    double longestMs = 0;
    double busiestMs = 0;
    double time(const std::function<void()>& work)
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = callingThreadCpuNs();
        work();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        longestMs = std::max(longestMs, ms);
        busiestMs = std::max(busiestMs, static_cast<double>(callingThreadCpuNs() - cpu) / 1e6);
        return ms;
    }
};

void fillPanelWithHistory(Globals& globals, int channels, int movies)
{
    const QString source = QStringLiteral("Panel");
    for (int c = 0; c < kCategories; ++c) {
        XCategory category;
        category.categoryId = QString::number(c);
        category.storedName = QStringLiteral("Category %1").arg(c);
        globals.p.cats[source].insertOrAssign(category.categoryId, category);
        globals.p.vodCats[source].insertOrAssign(category.categoryId, category);
    }
    for (int n = 0; n < channels; ++n) {
        XChannel channel;
        channel.name = QStringLiteral("Channel %1").arg(n);
        channel.streamId = n;
        globals.p.chans[source][QString::number(n % kCategories)].push_back(channel);
    }
    for (int n = 0; n < movies; ++n) {
        XStream movie;
        movie.name = QStringLiteral("Movie %1").arg(n);
        movie.streamId = QString::number(n);
        movie.streamType = QStringLiteral("movie");
        globals.p.vodStreams[source][QString::number(n % kCategories)].push_back(movie);
    }
    WatchHistoryManager& history = globals.watchHistory();
    history.initialize();
    for (int n = 0; n < 50; ++n)
        history.updateMovieHistory(source, QStringLiteral("Movie %1").arg(movies - 1 - n * (movies / 50)), std::nullopt,
                                   {.progressMs = 60'000});
}

XSeries bigSeries()
{
    XSeries series;
    series.info.name = QStringLiteral("Bench Show");
    series.info.seriesId = QStringLiteral("1");
    for (int s = 1; s <= 40; ++s) {
        std::vector<XSeriesEpisode> episodes;
        for (int e = 1; e <= 50; ++e) {
            XSeriesEpisode episode;
            episode.id = QString::number(s * 1000 + e);
            episode.season = s;
            episode.episodeNum = e;
            episode.title = QStringLiteral("Episode %1").arg(e);
            episodes.push_back(episode);
        }
        series.episodes.insertOrAssign(QString::number(s), std::move(episodes));
    }
    return series;
}

// What a page waits for before it is ready: the window's clock, or only work on other threads. Pumping the clock
// for the latter would run the window's own later timers (its start-up steps, the guide coverage count) within
// the page's opening.
enum class Waits { clock, threads };

// Opens a page as the window's content and paints it once ready() holds.
double openAndPaint(Gaps& gaps, glaze::VirtualClock& clock, QWidget& view, const std::function<QWidget*()>& make,
                    const std::function<bool(QWidget*)>& ready, Waits waits)
{
    QElapsedTimer timer;
    timer.start();
    QWidget* page = nullptr;
    gaps.time([&] {
        page = make();
        page->setParent(&view);
        page->resize(view.size());
        page->show();
    });
    while (!ready(page)) {
        gaps.time([] { QCoreApplication::processEvents(); });
        if (waits == Waits::clock)
            gaps.time([&clock] { clock.advance(10); });
        else
            QThread::msleep(1);
    }
    gaps.time([page] { page->grab(); });
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    delete page;
    return ms;
}

int detailsPages(const QStringList& arguments)
{
    const int channels = bench::optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("100000")).toInt();
    const int movies = bench::optionValue(arguments, QStringLiteral("--movies"), QStringLiteral("100000")).toInt();
    if (channels < 0 || movies < 50) {
        std::fprintf(stderr, "--channels must be 0 or more and --movies at least 50\n");
        return 2;
    }
    QTemporaryDir folder;
    bench::BenchWindow window(folder.filePath(QStringLiteral("preferences.json")));
    shell::App& app = window.app();
    glaze::VirtualClock& clock = window.clock();
    window.addPanelSource(QStringLiteral("http://127.0.0.1:9"));
    window.view().resize(1280, 720);
    Globals& globals = app.globals();
    fillPanelWithHistory(globals, channels, movies);
    const XSeries series = bigSeries();
    {
        json_metadata_cache::JsonMetadataCache metadata(globals.logger());
        bool written = false;
        glaze::startGuarded(
            [](json_metadata_cache::JsonMetadataCache& cache, Json json, bool* done) -> QCoro::Task<> {
                co_await cache.writeJsonMetadata(parsedSeriesCacheKey(QStringLiteral("Panel"), QStringLiteral("1")),
                                                 std::move(json));
                *done = true;
            }(metadata, series.toJson(), &written),
            {});
        while (!written)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // The window has drawn text before any of these pages opens: the process's first text loads its fonts, which is
    // no page's work.
    window.view().grab();
    Gaps gaps;
    const double favouritesMs = openAndPaint(
        gaps, clock, window.view(), [&app] { return new details::Favorites(shell::detailsServices(app)); },
        [](QWidget* page) { return !static_cast<details::Favorites*>(page)->isLoading(); }, Waits::threads);
    const double favouritesGapMs = std::exchange(gaps.longestMs, 0);
    const double historyMs = openAndPaint(
        gaps, clock, window.view(), [&app] { return new details::WatchHistoryDialog(shell::detailsServices(app)); },
        [](QWidget* page) { return !static_cast<details::WatchHistoryDialog*>(page)->isLoading(); }, Waits::threads);
    const double historyGapMs = std::exchange(gaps.longestMs, 0);
    const double seriesMs = openAndPaint(
        gaps, clock, window.view(),
        [&app, &series] {
            return new details::SeriesDetails(shell::detailsServices(app), series.info, QStringLiteral("Panel"));
        },
        [](QWidget* page) { return !static_cast<details::SeriesDetails*>(page)->isLoading(); }, Waits::clock);
    std::fprintf(stderr, "favourites_gap_ms=%.2f history_gap_ms=%.2f series_gap_ms=%.2f\n", favouritesGapMs,
                 historyGapMs, gaps.longestMs);
    gaps.longestMs = std::max({gaps.longestMs, favouritesGapMs, historyGapMs});
    std::printf(
        "favourites_open_ms=%.2f history_open_ms=%.2f series_open_ms=%.2f max_gui_gap_ms=%.2f max_gui_busy_ms=%.2f\n",
        favouritesMs, historyMs, seriesMs, gaps.longestMs, gaps.busiestMs);
    bench::printResult({.items = channels + movies,
                        .seconds = (favouritesMs + historyMs + seriesMs) / 1000.0,
                        .mbPerSecond = std::nullopt,
                        .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("details", "details [--channels N] [--movies M]", detailsPages);
