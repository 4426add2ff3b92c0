#include "bench/player_bench_window.h"

#include "host/player/video_view.h"

#include "glaze/method_channel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace korvid::bench {

bool runPlayerBench(PlayerBenchWindow& player, const QString& url, int networkCacheMs, double playSeconds,
                    double* playingSeconds, double* firstFrameSeconds)
{
    host::MacPlayerBridge& bridge = player.bridge;
    glaze::MethodChannel& app = player.app;

    QElapsedTimer clock;
    std::optional<qint64> playingNs;
    std::optional<qint64> frameNs;
    bool failed = false;
    QEventLoop loop;
    const auto finishIfDone = [&] {
        if (failed || (playSeconds <= 0 && playingNs && frameNs))
            loop.quit();
    };
    app.setMethodCallHandler([&](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"mediaPlayerStateChanged") {
            if (call.arguments.toString() == u"Playing" && !playingNs)
                playingNs = clock.nsecsElapsed();
            failed = failed || call.arguments.toString() == u"Error";
        }
        result.success();
        finishIfDone();
    });
    QObject::connect(bridge.videoView(), &host::VideoView::framePainted, &loop, [&] {
        if (!frameNs)
            frameNs = clock.nsecsElapsed();
        finishIfDone();
    });
    QTimer::singleShot(playSeconds > 0 ? static_cast<int>(playSeconds * 1000) : 60000, &loop, &QEventLoop::quit);
    clock.start();
    app.invokeMethod(QStringLiteral("setMedia"),
                     glaze::ValueMap{{QStringLiteral("URL"), url}, {QStringLiteral("networkCacheMs"), networkCacheMs}});
    loop.exec();
    // As a closing window does, the player is left to stop on its own queue; releasing the bridge before that
    // would hold this thread until the decoders have ended.
    QEventLoop stopping;
    QObject::connect(&bridge, &host::MacPlayerBridge::shutDownFinished, &stopping, &QEventLoop::quit);
    QTimer::singleShot(10'000, &stopping, &QEventLoop::quit);
    bridge.shutdown();
    stopping.exec();
    // The window may outlive this run: what its player still reports is answered without this run's state.
    app.setMethodCallHandler([](const glaze::MethodCall&, const glaze::MethodResult& result) { result.success(); });
    if (failed || !playingNs || !frameNs)
        return false;
    *playingSeconds = static_cast<double>(*playingNs) / 1e9;
    *firstFrameSeconds = static_cast<double>(*frameNs) / 1e9;
    return true;
}

}  // namespace korvid::bench
