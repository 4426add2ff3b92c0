// korvid-bench plex-grid --items N: a library grid of N items (default 10,000) on a Plex media server stand-in on
// 127.0.0.1, offscreen in a 1280 x 720 window, with Down held (a press every 16 ms) from the first tile until the
// cursor reaches the last row, the grid paging 50 items at a time as it goes. Artwork comes from a fake fetch that
// answers at once, so the figures are the grid's own. Prints max_gui_gap_ms=<g> (the GUI thread's longest pause
// while Down is held) first_tiles_ms=<f> (show to the first page painted) requests=<r> (pages asked of the server);
// on standard error, the longest stretch of the GUI thread's own work, which load on the machine does not inflate.
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/token_store.h"
#include "app/plex_ui/plex_grid_loader.h"
#include "app/plex_ui/plex_grid_model.h"
#include "app/plex_ui/plex_grid_view.h"
#include "app/widgets/image_loader.h"
#include "bench/bench_command.h"
#include "bench/plex_grid_modes.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/plex_peers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace korvid::bench {

namespace {

constexpr int kPressEveryMs = 16;
constexpr int kScrollDeadlineMs = 600'000;

QCoro::Task<QImage> instantArtwork(CachedImageProvider provider)
{
    QImage image(provider.maxWidth > 0 ? provider.maxWidth / 5 : 60, 90, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    co_return image;
}

int runLibraryGrid(const QStringList& arguments)
{
    const std::optional<int> itemsOption =
        countOption(arguments, QStringLiteral("--items"), 10000, 1, "korvid-bench plex-grid --items N");
    if (!itemsOption)
        return 2;
    const int items = *itemsOption;
    peers::PlexMediaServer media;
    media.setSectionItems("1", items);
    media.start();

    QTemporaryDir folder;
    glaze::PreferencesStore store(folder.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    prefs.setString(plex::kAccountTokenKey, QStringLiteral("bench-token"));
    glaze::SystemClock clock;
    Logger logger(clock);
    logger.setLineSink([](const QString&) {});
    CredentialMask mask;
    logger.setCredentialMask(&mask);

    plex::PlexServer server;
    server.name = QStringLiteral("Bench");
    server.clientIdentifier = QStringLiteral("server-1");
    server.owned = true;
    plex::PlexConnection connection;
    connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
    connection.local = true;
    server.connections = {connection};

    QWidget view;
    view.resize(1280, 720);
    glaze::UiKit::install(&view, clock);
    widgets::ImageLoader::install(&view, logger, clock, instantArtwork);
    plex_ui::PlexUiServices services;
    services.clock = &clock;
    services.logger = &logger;
    const auto scope = std::make_shared<glaze::Scope>(clock);
    const auto service = plex::PlexService::bootstrap(plex::PlexContext{scope, prefs, logger, &mask});
    auto* loader = new plex_ui::PlexGridContentLoader(
        services, {service, server, QStringLiteral("1"), QStringLiteral("Bench"), QStringLiteral("Bench · Plex")},
        plex_ui::PlexSortType::all, {}, &view);
    auto* layout = new QVBoxLayout(&view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(loader);

    // Measured while Down is held: the first show (fonts, first layout) is first_tiles_ms's part.
    std::optional<GapMeter> gaps;
    QElapsedTimer elapsed;
    elapsed.start();
    double firstTilesMs = -1;
    PaintWatch painted;
    painted.onPaint = [&] {
        if (firstTilesMs < 0 && !loader->model().items().empty())
            firstTilesMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
    };
    loader->grid()->viewport()->installEventFilter(&painted);
    view.show();

    plex_ui::PlexGridView& grid = *loader->grid();
    const auto onLastRow = [&] {
        const int columns = grid.columns();
        return static_cast<int>(loader->model().items().size()) == items &&
               grid.currentRow() / columns == (items - 1) / columns;
    };
    QEventLoop loop;
    QTimer hold;
    bool first = true;
    QObject::connect(&hold, &QTimer::timeout, &loop, [&] {
        if (loader->model().items().empty())
            return;
        if (onLastRow() || elapsed.elapsed() > kScrollDeadlineMs) {
            loop.quit();
            return;
        }
        if (!gaps)
            gaps.emplace();
        // The desktop repeats a held key: every press after the first is marked as a repeat.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), !first);
        first = false;
        QCoreApplication::sendEvent(&grid, &down);
    });
    hold.start(kPressEveryMs);
    loop.exec();
    hold.stop();
    const bool reached = onLastRow();
    const std::size_t requests = media.countRequests("/library/sections/1/all");
    media.stop();
    if (!reached || !gaps) {
        std::fprintf(stderr, "plex-grid: the last row was not reached (%zu of %d items loaded)\n",
                     loader->model().items().size(), items);
        return 1;
    }
    std::fprintf(stderr, "plex-grid: longest GUI-thread work %.1f ms\n", gaps->maxBusyMs());
    std::printf("max_gui_gap_ms=%.1f first_tiles_ms=%.1f requests=%zu\n", gaps->maxGapMs(), firstTilesMs, requests);
    printResult(Result{items, static_cast<double>(elapsed.elapsed()) / 1000.0, std::nullopt});
    return 0;
}

}  // namespace

KORVID_PLEX_GRID_MODE("--items", "--items N", runLibraryGrid);

}  // namespace korvid::bench
