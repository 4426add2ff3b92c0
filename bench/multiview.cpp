// korvid-bench multiview SECONDS URL...: plays one to four addresses as the tiles of one window's bridge
// (offscreen) for SECONDS and prints the frames painted in all tiles and the CPU seconds the process used.
#include "bench/bench_command.h"

#include "bench/player_bench_window.h"
#include "host/player/native_multi_view_store.h"
#include "host/player/video_view.h"

#include "glaze/method_channel.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace korvid::bench {

namespace {

int multiview(const QStringList& arguments)
{
    const double seconds = arguments.value(0).toDouble();
    const QStringList urls = arguments.mid(1);
    if (seconds <= 0 || urls.isEmpty() || urls.size() > 4)
        return 2;
    PlayerBenchWindow player;
    host::MacPlayerBridge& bridge = player.bridge;
    glaze::MethodChannel& app = player.app;
    app.setMethodCallHandler([](const glaze::MethodCall&, const glaze::MethodResult& result) { result.success(); });

    const double cpuBefore = processCpuSeconds();
    // The first address is the window's own stream, the main tile; the others are added as tiles.
    app.invokeMethod(QStringLiteral("setMedia"), glaze::ValueMap{{QStringLiteral("URL"), urls.first()}});
    app.invokeMethod(QStringLiteral("enableMultiView"), {});
    for (int i = 1; i < urls.size(); ++i) {
        app.invokeMethod(QStringLiteral("mvAddStream"),
                         glaze::ValueMap{{QStringLiteral("url"), urls[i]},
                                         {QStringLiteral("name"), QStringLiteral("Tile %1").arg(i)}});
    }
    long long painted = 0;
    QEventLoop loop;
    // Tiles appear as the calls are answered: count the paints of every view that exists, once a second.
    QTimer connector;
    std::vector<QPointer<host::VideoView>> counted;
    QObject::connect(&connector, &QTimer::timeout, [&] {
        for (const auto& tile : bridge.multiViewStore().tiles()) {
            if (tile.view && std::find(counted.begin(), counted.end(), tile.view) == counted.end()) {
                counted.push_back(tile.view);
                QObject::connect(tile.view.data(), &host::VideoView::framePainted, [&painted] { ++painted; });
            }
        }
    });
    connector.start(50);
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    bridge.shutdown();
    printResult(Result{painted, processCpuSeconds() - cpuBefore, std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("multiview", "SECONDS URL... (one to four)", multiview);

}  // namespace korvid::bench
