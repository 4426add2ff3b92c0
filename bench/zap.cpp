// korvid-bench zap URL [--network-caching MS]: how long a window's player takes from setMedia to "Playing" and to
// the first frame painted in its video view (offscreen).
#include "bench/bench_command.h"

#include "bench/player_bench_window.h"
#include "host/player/video_view.h"

#include "glaze/method_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace korvid::bench {

// Plays url through a bridge and its video view until playSeconds after setMedia (or, with playSeconds 0, until
// the first frame was painted); false when playback failed or nothing came within 60 s. Shared with play.cpp.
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

bool runPlayerBench(const QString& url, int networkCacheMs, double playSeconds, double* playingSeconds,
                    double* firstFrameSeconds)
{
    PlayerBenchWindow player;
    return runPlayerBench(player, url, networkCacheMs, playSeconds, playingSeconds, firstFrameSeconds);
}

namespace {

int zap(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return 2;
    int networkCacheMs = 5000;
    if (const auto option = arguments.indexOf(QStringLiteral("--network-caching")); option > 0)
        networkCacheMs = arguments.value(option + 1).toInt();
    double playing = 0;
    double firstFrame = 0;
    if (!runPlayerBench(arguments.first(), networkCacheMs, 0, &playing, &firstFrame)) {
        std::fprintf(stderr, "zap: no picture from %s\n", qPrintable(arguments.first()));
        return 1;
    }
    std::printf("playing_seconds=%.3f seconds=%.3f\n", playing, firstFrame);
    std::fflush(stdout);
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("zap", "URL [--network-caching MS]", zap);

}  // namespace korvid::bench
