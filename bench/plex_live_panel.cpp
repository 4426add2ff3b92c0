// korvid-bench plex-grid --live-channels N: opens the live-TV page of a media server stand-in on 127.0.0.1 with N
// channels (default 1000), each with a picture and a guide, on an offscreen window, and holds Down through the
// channel grid (a key every 33 ms, as a desktop repeats it) to its last row. Prints max_gui_gap_ms=<g> (the GUI
// thread's longest pause while Down is held), first_tiles_ms=<f> (from opening the page to the first painted
// tiles) and requests=<r> (requests to the stand-in and pictures asked for, all told); on standard error
// max_gui_busy_ms=<b>, the GUI thread's longest stretch of its own work meanwhile, which other load does not inflate.
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/token_store.h"
#include "app/plex_ui/plex_live_tv_page.h"
#include "app/plex_ui/plex_live_tv_panel.h"
#include "app/widgets/image_loader.h"
#include "bench/plex_grid_modes.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/plex_peers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace korvid::bench {

namespace {

constexpr const char* kPanelEpg = "tv.epg.bench:1";
constexpr int kRepeatMs = 33;
constexpr int kLoadLimitMs = 120'000;

std::string guideJson(qint64 nowSeconds)
{
    nlohmann::ordered_json programs = nlohmann::ordered_json::array();
    for (int i = -1; i < 5; ++i) {
        programs.push_back({{"title", "Programme " + std::to_string(i)},
                            {"start", nowSeconds + i * 1800},
                            {"end", nowSeconds + (i + 1) * 1800},
                            {"channelIdentifier", "1.1"}});
    }
    return nlohmann::ordered_json{{"MediaContainer", {{"Metadata", programs}}}}.dump();
}

int runLivePanel(const QStringList& arguments)
{
    const std::optional<int> channelsOption =
        countOption(arguments, QStringLiteral("--live-channels"), 1000, 1, "korvid-bench plex-grid --live-channels N");
    if (!channelsOption)
        return 2;
    const int channels = *channelsOption;
    glaze::SystemClock clock;
    peers::PlexMediaServer media;
    media.start();
    media.serveLiveChannels(kPanelEpg, channels);
    media.setReply(std::string("/") + kPanelEpg + "/grid", guideJson(clock.nowMs() / 1000));

    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    prefs.setString(plex::kAccountTokenKey, QStringLiteral("bench-token"));
    Logger logger(clock);
    logger.setLineSink([](const QString&) {});

    QWidget view;
    view.resize(1280, 720);
    glaze::UiKit* kit = glaze::UiKit::install(&view, clock);
    auto* home = new QWidget(&view);
    home->resize(view.size());
    kit->navigator().setHome(home);
    std::atomic<int> pictures = 0;
    // One picture shared by every channel: the program decodes pictures on worker threads, so making a new one on
    // the GUI thread here would count work that is not the panel's.
    QImage picture(480, 270, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    widgets::ImageLoader::install(&view, logger, clock,
                                  [&pictures, picture](CachedImageProvider) -> QCoro::Task<QImage> {
                                      ++pictures;
                                      co_return picture;
                                  });
    view.show();

    plex::PlexServer server;
    server.name = QStringLiteral("Bench");
    server.clientIdentifier = QStringLiteral("server-1");
    server.owned = true;
    plex::PlexConnection connection;
    connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
    connection.local = true;
    server.connections = {connection};
    plex_ui::PlexUiServices services;
    services.logger = &logger;
    services.clock = &clock;

    QElapsedTimer sinceOpen;
    sinceOpen.start();
    double firstTilesMs = -1;
    const auto scope = std::make_shared<glaze::Scope>(clock);
    auto* page = new plex_ui::PlexLiveTvPage(services, plex::PlexService::bootstrap({scope, prefs, logger, nullptr}),
                                             server, QStringLiteral("Bench · Plex"));
    kit->navigator().pushPageRoute(page, plex_ui::plexLiveTvRoute(server.clientIdentifier));
    plex_ui::PlexLiveTvPanel* panel = page->panel();
    PaintWatch firstTiles;
    firstTiles.onPaint = [&] {
        firstTilesMs = static_cast<double>(sinceOpen.nsecsElapsed()) / 1e6;
    };
    QObject::connect(panel, &plex_ui::PlexLiveTvPanel::loadFinished, panel,
                     [&] { panel->grid()->viewport()->installEventFilter(&firstTiles); });
    while ((firstTilesMs < 0 || panel->isLoading()) && sinceOpen.elapsed() < kLoadLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (firstTilesMs < 0 || panel->channels().size() != static_cast<std::size_t>(channels)) {
        std::fprintf(stderr, "plex-grid: the channels did not load (%zu of %d)\n", panel->channels().size(), channels);
        return 1;
    }
    runFor(200);
    // Only the pauses while Down is held count.
    GapMeter meter;
    QWidget* grid = panel->grid();
    const int last = static_cast<int>(panel->channels().size()) - 1;
    const int columns = panel->grid()->columns();
    key(grid, Qt::Key_Down);
    while (panel->grid()->currentIndex().row() + columns <= last) {
        runFor(kRepeatMs);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(grid, &repeat);
    }
    key(grid, Qt::Key_Down, QEvent::KeyRelease);
    runFor(500);
    const double gapMs = meter.maxGapMs();
    std::fprintf(stderr, "max_gui_busy_ms=%.1f\n", meter.maxBusyMs());
    const std::size_t requests = media.requests().size() + static_cast<std::size_t>(pictures.load());
    std::printf("max_gui_gap_ms=%.1f first_tiles_ms=%.1f requests=%zu\n", gapMs, firstTilesMs, requests);
    printResult(Result{channels, std::nullopt, std::nullopt});
    delete page;
    media.stop();
    return 0;
}

}  // namespace

KORVID_PLEX_GRID_MODE("--live-channels", "--live-channels N", runLivePanel);

}  // namespace korvid::bench
