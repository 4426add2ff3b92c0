// korvid-bench guide --channels N --days D --movies M: the TV guide offscreen at 1920 x 1080 over one source of N
// live channels with D days of half-hour programmes each (in the window's guide cache) and M movies in categories
// of 100, whose posters a local image stand-in serves. Times the first paint of the channel rows, each Down and
// Right press until the guide has repainted (step), and the first paint of the posters after opening a movie
// category; the event loop's largest pause is watched throughout. Prints
// first_paint_ms=<f> step_ms_max=<s> max_gui_gap_ms=<g> grid_first_paint_ms=<p> before the closing line.
#include "app/epg/epg_cache.h"
#include "app/foundation/globals.h"
#include "app/guide/guide.h"
#include "app/guide/guide_rows.h"
#include "app/guide/guide_stream_grid.h"
#include "app/shell/channel_lists.h"
#include "app/widgets/image_loader.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/playlist_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace korvid::bench {

namespace {

// Also the number of different posters: fillCatalogue wraps its poster numbers at this value and
// runGuide serves exactly that many, so both must keep using it.
constexpr int kMoviesPerCategory = 100;
constexpr int kDownPresses = 60;
constexpr int kRightPresses = 12;

// Writes the channels, programmes and movies straight into the globals. `base` is the image
// server's address, so that server has to be running before this is called.
void fillCatalogue(Globals& globals, const QString& source, int channels, int days, int movies, const QString& base)
{
    XCategory live;
    live.categoryId = QStringLiteral("1");
    live.storedName = QStringLiteral("Everything");
    globals.p.cats[source].insertOrAssign(live.categoryId, live);
    auto& list = globals.p.chans[source][live.categoryId];
    // Rounds down to the half hour, then goes back one day: 1,700,002,000 becomes 1,700,001,000
    // and then 1,699,914,600. D days of programmes therefore reach D - 1 days past the current
    // half hour.
    const qint64 firstStart = (globals.clock().nowMs() / 1000 / 1800) * 1800 - 86'400;
    const int slots = days * 48;
    for (int i = 0; i < channels; ++i) {
        XChannel channel;
        channel.streamId = i + 1;
        channel.name = QStringLiteral("Channel %1").arg(i + 1);
        channel.epgChannelId = QStringLiteral("ch%1.tv").arg(i + 1);
        // The guide id is unique to the channel, so this reference starts from an empty list. With
        // 7 days it is filled with 336 programmes.
        std::vector<EpgProg>& programmes = globals.p.epgProgs[channel.epgChannelId];
        programmes.reserve(static_cast<size_t>(slots));
        for (int slot = 0; slot < slots; ++slot) {
            EpgProg programme;
            // The LL suffix makes the multiplication 64-bit, so a large number of days does not
            // overflow int here.
            programme.start = firstStart + slot * 1800LL;
            programme.end = programme.start + 1800;
            programme.title = QStringLiteral("Programme %1 on %2").arg(slot).arg(i + 1);
            programme.description = QStringLiteral("What happens in programme %1.").arg(slot);
            programmes.push_back(std::move(programme));
        }
        list.push_back(std::move(channel));
    }
    for (int i = 0; i < movies; ++i) {
        // Movie categories are numbered from 100: movie 250 goes to "102".
        const QString category = QString::number(100 + i / kMoviesPerCategory);
        // The category is created when its first movie comes up, so the last one may be only
        // partly filled: 250 movies make three categories, the last with 50.
        if (i % kMoviesPerCategory == 0) {
            XCategory movieCategory;
            movieCategory.categoryId = category;
            movieCategory.storedName = QStringLiteral("Movies %1").arg(category);
            globals.p.vodCats[source].insertOrAssign(category, movieCategory);
        }
        XStream movie;
        movie.name = QStringLiteral("Movie %1").arg(i);
        movie.streamId = QString::number(i + 1);
        movie.categoryId = category;
        // Poster numbers repeat in each category: movie 250 uses /poster/50.png, the same address
        // as movies 50 and 150.
        movie.streamIcon = base + QStringLiteral("/poster/%1.png").arg(i % kMoviesPerCategory);
        globals.p.vodStreams[source][category].push_back(std::move(movie));
    }
}

// Connects the guide to the bench's own lists and cache. The callbacks keep references to
// `globals`, `lists` and `cache`, so all three must outlive the guide that receives these
// services.
guide::GuideServices benchServices(Globals& globals, const glaze::Clock& clock, shell::ChannelLists& lists,
                                   EpgCache& cache)
{
    guide::GuideServices services(globals, clock);
    // indexOf takes the stream id before the source, the other way round from this callback. A
    // negative index means the channel is not listed.
    services.listsChannel = [&lists](bool favoritesOnly, const QString& source, qint64 streamId) {
        return lists.indexOf(favoritesOnly, streamId, source) >= 0;
    };
    // An empty list, such as favourites when none are set, gives no channel; front() may not be
    // called on it.
    services.firstChannel = [&lists](bool favoritesOnly) -> std::optional<guide::GuideChannel> {
        const std::vector<shell::ChannelLists::Entry>& list = lists.getChannelList(favoritesOnly);
        if (list.empty())
            return std::nullopt;
        return guide::GuideChannel{list.front().source, list.front().channel};
    };
    services.channelSlice = [&globals, &lists](const QString& source, const QString& streamId) {
        std::vector<guide::GuideChannel> rows;
        for (shell::ChannelLists::Entry& entry : lists.getChannelSlice(globals, streamId, source))
            rows.push_back({std::move(entry.source), std::move(entry.channel)});
        return rows;
    };
    services.sortedPrograms = [&cache](const QString& epgChannelId, qint64 from, qint64 to) {
        return cache.getSortedPrograms(epgChannelId, from, to);
    };
    return services;
}

// The time from sending the key until the guide has repainted what it changed.
double timedPress(QWidget* guide, int k)
{
    // The time covers both the press and the release, since a handler may act on either.
    QElapsedTimer timer;
    timer.start();
    key(guide, k);
    key(guide, k, QEvent::KeyRelease);
    // repaint() paints before it returns, where update() would only schedule it, so the drawing
    // falls within the time. The event pass after it also takes in work that the key press posted.
    guide->repaint();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int runGuide(const QStringList& arguments)
{
    // Declared first so that the folder outlives the preferences store and the other objects below
    // that may use it.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
    const int channels = optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("1000")).toInt();
    const int days = optionValue(arguments, QStringLiteral("--days"), QStringLiteral("7")).toInt();
    const int movies = optionValue(arguments, QStringLiteral("--movies"), QStringLiteral("5000")).toInt();
    // toInt() gives 0 for text that is not a number, so a mistyped value is refused here too.
    if (channels <= 0 || days <= 0 || movies <= 0) {
        std::fprintf(stderr, "--channels, --days and --movies must be above 0\n");
        return 2;
    }

    peers::PlaylistHost images;
    const std::string base = images.start();
    const std::string png = posterPng();
    // The same picture is served under 100 addresses, so the loader sees separate posters although
    // their bytes are equal.
    for (int i = 0; i < kMoviesPerCategory; ++i)
        images.setDocument("/poster/" + std::to_string(i) + ".png", png, "image/png");

    glaze::SystemClock clock;
    glaze::PreferencesStore store(sandbox.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    const QString source = QStringLiteral("Bench");
    ProviderDetails details;
    details.name = source;
    details.url = QStringLiteral("http://127.0.0.1:9");
    globals.pds.insertOrAssign(source, Provider{details});
    fillCatalogue(globals, source, channels, days, movies, QString::fromStdString(base));
    EpgCache cache(globals);
    // The guide cache and, below, the channel lists are built from the globals, so both steps come
    // after the catalogue is filled.
    cache.refreshCache();
    shell::ChannelLists lists;
    lists.rebuild(globals);

    QWidget view;
    view.resize(1920, 1080);
    // The kit and the image loader are installed on the window before the guide is created as its
    // child.
    glaze::UiKit::install(&view, clock);
    widgets::ImageLoader::install(&view, globals.logger(), clock);
    view.show();
    GapMeter gaps;
    // Lets the empty window finish showing and gives the meter its first ticks, so that this work
    // is not part of the first-paint time.
    runFor(100);

    // Negative means not painted yet. The wait below tests for it, and -1.0 is printed if no paint
    // comes.
    double firstPaintMs = -1;
    QElapsedTimer timer;
    PaintWatch rowsPainted;
    rowsPainted.onPaint = [&] {
        firstPaintMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    // Started before the constructor, so the figure covers building the guide as well as laying it
    // out and painting it.
    timer.start();
    auto* guide = new guide::Guide(benchServices(globals, clock, lists, cache), &view);
    // The filter is in place before show(), so the first paint cannot slip past it.
    guide->rows().installEventFilter(&rowsPainted);
    guide->setGeometry(view.rect());
    guide->show();
    // Gives up after ten seconds, so a guide that does not paint cannot hang the run.
    while (firstPaintMs < 0 && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    runFor(100);
    // phase() reports how far the running maximum rose, not the phase's own largest pause: after a
    // maximum of 30 ms, a phase with a 42 ms pause prints 12 and one with 25 ms prints 0.
    std::fprintf(stderr, "phase first paint: max gap grew by %.1f ms\n", gaps.phase());

    double stepMax = 0;
    int steps = 0;
    for (int i = 0; i < kDownPresses; ++i, ++steps) {
        stepMax = std::max(stepMax, timedPress(guide, Qt::Key_Down));
        // About one frame of event handling between presses. It is left out of step_ms_max, but a
        // pause within it still counts in max_gui_gap_ms.
        runFor(16);
    }
    for (int i = 0; i < kRightPresses; ++i, ++steps) {
        stepMax = std::max(stepMax, timedPress(guide, Qt::Key_Right));
        runFor(16);
    }
    std::fprintf(stderr, "phase steps: max gap grew by %.1f ms\n", gaps.phase());

    // Movies: Left back to the first programme and into the toolbar, Up to the mode choice, Return to choose
    // Movies, then open the first category.
    for (int i = 0; i <= kRightPresses && !guide->state().toolbarFocused; ++i)
        key(guide, Qt::Key_Left);
    // Keys are sent to a given widget, so the one with the focus has to be looked up. It is looked
    // up again after Up, which may have moved the focus. With no focused widget the guide gets the
    // key.
    QWidget* focused = QApplication::focusWidget();
    key(focused ? focused : guide, Qt::Key_Up);
    focused = QApplication::focusWidget();
    key(focused ? focused : guide, Qt::Key_Return);
    runFor(100);
    guide::GuideStreamGrid* grid = guide->streamGrid();
    double gridFirstPaintMs = -1;
    // No grid means the switch to Movies did not happen. The time then stays at -1 and the run
    // ends with code 1.
    if (grid) {
        PaintWatch gridPainted;
        QElapsedTimer gridTimer;
        gridPainted.onPaint = [&] {
            gridFirstPaintMs = static_cast<double>(gridTimer.nsecsElapsed()) / 1e6;
        };
        grid->viewport()->installEventFilter(&gridPainted);
        gridTimer.start();
        // Return opens the category, and the timer starts just before it, so the figure runs from
        // the key press to the grid's first paint.
        key(guide, Qt::Key_Return);
        while (gridFirstPaintMs < 0 && gridTimer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Leaves time for posters to arrive and be drawn. The pauses this causes count for the
        // phase, not for grid_first_paint_ms.
        runFor(500);
        // The grid outlives this block, but the watch and the timer its callback reads do not, so
        // the filter comes off first.
        grid->viewport()->removeEventFilter(&gridPainted);
    }
    std::fprintf(stderr, "phase posters: max gap grew by %.1f ms\n", gaps.phase());
    std::printf("first_paint_ms=%.1f step_ms_max=%.1f max_gui_gap_ms=%.1f grid_first_paint_ms=%.1f\n", firstPaintMs,
                stepMax, gaps.maxGapMs(), gridFirstPaintMs);
    // The item count is the number of timed presses, 60 down and 12 right, which makes 72.
    printResult({.items = steps, .seconds = std::nullopt, .mbPerSecond = std::nullopt, .withPeakRss = true});
    std::fflush(stdout);
    // Deleted while the lists, the cache and the window are still alive. A deleted child leaves
    // its parent, so the window does not delete it a second time.
    delete guide;
    // Succeeds only if the poster grid was both reached and painted; a missing first paint of the
    // rows shows only as -1.0 in the printed line.
    return grid && gridFirstPaintMs >= 0 ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("guide", "guide --channels N --days D --movies M", runGuide);

}  // namespace korvid::bench
