// korvid-bench browse: the browser and the poster grid offscreen over one live category of many channels and one
// movie category of many posters served by a local image stand-in.
#include "app/browse/grid_streams.h"
#include "app/browse/list_levels.h"
#include "app/foundation/globals.h"
#include "app/widgets/image_loader.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/playlist_host.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

namespace korvid::bench {

namespace {

// Fills the catalogue in memory, then plays the part of a user by sending keys to the browser's
// state and running the event loop between them. Each key depends on where the one before left the
// focus, so the sequence cannot be reordered. Returns 2 without a temporary folder, 1 when no
// scrollable grid was found after opening the movie category, and 0 otherwise.
int runBrowse(const QStringList& arguments)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    // Set before anything below works out a cache or settings path, so that the run neither reads
    // nor changes the user's own files.
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
    const int channels = intArgument(arguments, QStringLiteral("--channels"), 100'000);
    const int posters = intArgument(arguments, QStringLiteral("--posters"), 10'000);
    const int holdMs = intArgument(arguments, QStringLiteral("--hold-ms"), 3000);

    peers::PlaylistHost images;
    const std::string base = images.start();
    const std::string png = posterPng();
    // Every poster has the same bytes but a path of its own, so each tile asks for a different
    // address.
    for (int i = 0; i < posters; ++i)
        images.setDocument("/poster/" + std::to_string(i) + ".png", png, "image/png");

    glaze::SystemClock clock;
    glaze::PreferencesStore store(sandbox.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    ProviderDetails details;
    details.name = QStringLiteral("Bench");
    details.url = QStringLiteral("http://127.0.0.1:9");
    globals.pds.insertOrAssign(details.name, Provider{details});
    XCategory live;
    live.categoryId = QStringLiteral("1");
    live.storedName = QStringLiteral("Everything");
    globals.p.cats[details.name].insertOrAssign(live.categoryId, live);
    auto& list = globals.p.chans[details.name][live.categoryId];
    list.reserve(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        XChannel c;
        // Channel numbers start at 1: i = 0 becomes stream 1, "Channel 1" and "ch1.tv". The movies
        // below start at 0.
        c.streamId = i + 1;
        c.name = QStringLiteral("Channel %1").arg(i + 1);
        c.epgChannelId = QStringLiteral("ch%1.tv").arg(i + 1);
        list.push_back(std::move(c));
    }
    XCategory movies;
    movies.categoryId = QStringLiteral("2");
    movies.storedName = QStringLiteral("Movies");
    globals.p.vodCats[details.name].insertOrAssign(movies.categoryId, movies);
    auto& streams = globals.p.vodStreams[details.name][movies.categoryId];
    for (int i = 0; i < posters; ++i) {
        XStream s;
        s.name = QStringLiteral("Movie %1").arg(i);
        s.streamId = QString::number(i);
        s.added = i;
        // Must match the paths registered with the image host above: movie 7 asks for
        // /poster/7.png.
        s.streamIcon = QString::fromStdString(base) + QStringLiteral("/poster/%1.png").arg(i);
        streams.push_back(std::move(s));
    }

    QWidget view;
    view.resize(1920, 1080);
    glaze::UiKit* kit = glaze::UiKit::install(&view, clock);
    auto* home = new QWidget(&view);
    home->resize(view.size());
    kit->navigator().setHome(home);
    view.show();
    // The window's first expose touches its whole backing store for the first time, which on a virtual machine is
    // tens of milliseconds of page faults: the platform's work before any screen, so it passes before the meter.
    runFor(200);

    widgets::ImageLoader::install(&view, globals.logger(), clock);
    browse::BrowseServices services;
    auto* browser = new browse::ListLevels(globals, clock, services, home);
    GapMeter gaps;
    browser->show();
    runFor(200);
    browse::ListLevelsState* state = browser->state();

    // Open the live category: the TV button's action, then its channels.
    QElapsedTimer timer;
    // The time covers both key presses and a single pass over pending events; work that a later
    // timer does is not in it. Nanoseconds divided by 1e6 give milliseconds, so 2,500,000 ns
    // prints as 2.5.
    timer.start();
    key(state, Qt::Key_Right);
    key(state, Qt::Key_Right);
    QCoreApplication::processEvents();
    const double openCategoryMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    runFor(200);

    // Hold Down in the channel column: the browser's own repeat on the window clock.
    key(state, Qt::Key_Down);
    runFor(holdMs);
    key(state, Qt::Key_Down, QEvent::KeyRelease);
    // Read before the Left keys below take the focus out of the channel column.
    const qint64 rowsMoved = state->secondIndex();
    std::fprintf(stderr, "phase open+hold: max gap grew by %.1f ms\n", gaps.phase());

    // The movie category's grid: back to the sources, the Movies button, then its category.
    key(state, Qt::Key_Left);
    key(state, Qt::Key_Left);
    key(state, Qt::Key_Down);
    key(state, Qt::Key_Right);
    runFor(100);
    // Stays at -1 in the printed line when no paint reaches the watch.
    double firstPaintMs = -1;
    QElapsedTimer gridTimer;
    PaintWatch watch;
    watch.onPaint = [&] {
        firstPaintMs = static_cast<double>(gridTimer.nsecsElapsed()) / 1e6;
    };
    // Started before the key press, so that building the grid counts towards its first paint.
    gridTimer.start();
    key(state, Qt::Key_Return);
    // Looked up after the key, since that is what opens the grid. A missing route or scroll area
    // leaves area null, which skips the scrolling and makes the exit code 1. The watch goes on
    // before the event loop runs again, so that it can see the first paint the loop delivers.
    QWidget* grid = kit->navigator().current() ? kit->navigator().current()->widget() : nullptr;
    auto* area = grid ? grid->findChild<QAbstractScrollArea*>() : nullptr;
    if (area)
        area->viewport()->installEventFilter(&watch);
    runFor(300);
    std::fprintf(stderr, "phase grid open: max gap grew by %.1f ms\n", gaps.phase());
    if (area) {
        QScrollBar* bar = area->verticalScrollBar();
        // Scrolls half a page per 16 ms step. The maximum is read afresh each time, so a grid that
        // grows while scrolling is still followed to its end. setValue clamps to the range, which
        // ends the loop exactly at the maximum: with a page of 1080 and a maximum of 2000 the
        // values are 540, 1080, 1620 and 2000.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep() / 2);
            runFor(16);
        }
        // The same steps back to the top; from 2000 they give 1460, 920, 380 and then 0, clamped
        // from -160.
        while (bar->value() > 0) {
            bar->setValue(bar->value() - bar->pageStep() / 2);
            runFor(16);
        }
    }
    runFor(300);
    std::fprintf(stderr, "phase grid scroll: max gap grew by %.1f ms\n", gaps.phase());
    std::printf("rows_moved=%lld\n", static_cast<long long>(rowsMoved));
    std::printf(
        "max_gui_gap_ms=%.1f max_gui_busy_ms=%.1f open_category_ms=%.1f grid_first_paint_ms=%.1f "
        "peak_rss_mb=%.1f\n",
        gaps.maxGapMs(), gaps.maxBusyMs(), openCategoryMs, firstPaintMs, peakRssMb());
    std::fflush(stdout);
    // Takes the browser down while the services and the other locals declared after the view still
    // exist. Left to the view's destructor, it would outlive them.
    delete home;
    // The pointer is only compared with null here, so it does not matter whether its widget still
    // exists.
    return area ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("browse", "browse --channels N --posters N [--hold-ms MS]", runBrowse);

}  // namespace korvid::bench
