// korvid-bench proxy-seek FILE --seeks N: reads FILE once through the caching proxy (from a loopback origin), then
// plays it from the proxy through a window's bridge and its video view (offscreen) and seeks N times across the
// file, timing each from seekTo to the first frame painted at the new position. The same seeks on FILE played
// directly come beside them. Prints seek_ms_median, seek_ms_max and origin_requests (what the origin was asked
// while the cached file played: 0 when the cache held it all), then file_seek_ms_median and file_seek_ms_max.
#include "bench/bench_command.h"
#include "bench/player_bench_window.h"
#include "bench/proxy_origin.h"

#include "glaze/directories.h"
#include "glaze/method_channel.h"
#include "host/player/video_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace korvid::bench {

namespace {

constexpr int kWaitMs = 30'000;
constexpr qint64 kLandedWithinMs = 3'000;  // a seek lands on a key frame near its target

// Plays each address in turn on one bridge (a process has one player), seeking to `seeks` positions spread over
// the file (in an order that jumps back and forth); per address, the milliseconds from each seekTo to the first
// frame painted once the player reports a time near the target, or none when playback failed or a seek never
// landed.
std::vector<std::optional<std::vector<double>>> seekTimes(const QStringList& urls, int seeks)
{
    PlayerBenchWindow player;
    host::MacPlayerBridge& bridge = player.bridge;
    glaze::MethodChannel& app = player.app;

    bool failed = false;
    bool painted = false;
    std::optional<qint64> target;  // the seek in flight
    bool landed = false;
    QEventLoop waiting;
    app.setMethodCallHandler([&](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"mediaPlayerStateChanged")
            failed = failed || call.arguments.toString() == u"Error";
        if (call.method == u"mediaPlayerPositionChanged" && target)
            landed = landed || std::abs(call.arguments.toInt() - *target) < kLandedWithinMs;
        result.success();
        if (failed)
            waiting.quit();
    });
    QObject::connect(bridge.videoView(), &host::VideoView::framePainted, &waiting, [&] {
        painted = true;
        if (!target || landed)
            waiting.quit();
    });
    const auto waitFor = [&](const std::function<bool()>& done) {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &waiting, &QEventLoop::quit);
        timeout.start(kWaitMs);
        while (!done() && !failed && timeout.isActive())
            waiting.exec();
        return done() && !failed;
    };

    std::vector<std::optional<std::vector<double>>> results;
    for (const QString& url : urls) {
        failed = false;
        painted = false;
        target.reset();
        app.invokeMethod(QStringLiteral("setMedia"),
                         glaze::ValueMap{{QStringLiteral("URL"), url}, {QStringLiteral("networkCacheMs"), 300}});
        std::optional<qint64> duration;
        const bool started = waitFor([&] { return painted; });
        if (started) {
            app.invokeMethod(QStringLiteral("getDuration"), {}, [&](const glaze::MethodReply& reply) {
                duration = reply.result.toInt();
                waiting.quit();
            });
        }
        std::vector<double> out;
        if (started && waitFor([&] { return duration.has_value(); }) && *duration > 0) {
            for (int i = 0; i < seeks; ++i) {
                const int slot = (i * 7) % seeks;  // across the file: no seek lands where the last one did
                target = *duration * (slot + 1) / (seeks + 1);
                landed = false;
                painted = false;
                QElapsedTimer clock;
                clock.start();
                app.invokeMethod(QStringLiteral("seekTo"), glaze::ValueMap{{QStringLiteral("positionMs"), *target}});
                if (!waitFor([&] { return landed && painted; }))
                    break;
                out.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
        }
        results.push_back(static_cast<int>(out.size()) == seeks ? std::optional(out) : std::nullopt);
    }
    bridge.shutdown();
    return results;
}

double seekMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

int runProxySeek(const QStringList& arguments)
{
    const QString path = arguments.value(0);
    const int seeks = arguments.indexOf(QStringLiteral("--seeks")) > 0
                          ? arguments.value(arguments.indexOf(QStringLiteral("--seeks")) + 1).toInt()
                          : 10;
    QFile file(path);
    if (path.isEmpty() || seeks < 1 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: korvid-bench proxy-seek FILE --seeks N\n");
        return 2;
    }
    QTemporaryDir cache(glaze::StandardDirectories().temporary() + QStringLiteral("/proxy-seek-XXXXXX"));
    vod_proxy::ProxyConfig config;
    config.cacheRoot = cache.path() + QStringLiteral("/vod_cache");
    config.maxCacheBytes = std::max<qint64>(config.maxCacheBytes, file.size() * 2);
    vod_proxy::VodProxyManager manager(config, {[](const QString&) {},
                                                [](const QString& line) {
                                                    std::fprintf(stderr, "%s\n", qPrintable(line));
                                                }});
    FileOrigin origin(path);
    const std::optional<vod_proxy::MediaDescriptor> media = prepareThroughProxy(manager, origin.url());
    qint64 gapMs = 0;
    if (!media || readThroughProxy(manager.port(), "/mp4/" + media->mediaId.toStdString() + "/video.mp4", file.size(),
                                   gapMs) != file.size()) {
        std::fprintf(stderr, "proxy-seek: the proxy did not cache the file\n");
        return 1;
    }
    const int requestsWhenCached = origin.requests();
    const std::vector<std::optional<std::vector<double>>> times = seekTimes({media->localUrl, path}, seeks);
    const int originRequests = origin.requests() - requestsWhenCached;
    const std::optional<std::vector<double>>& throughProxy = times[0];
    const std::optional<std::vector<double>>& direct = times[1];
    if (!throughProxy || !direct) {
        std::fprintf(stderr, "proxy-seek: a seek did not land (proxy %s, file %s)\n", throughProxy ? "ok" : "failed",
                     direct ? "ok" : "failed");
        return 1;
    }
    std::printf(
        "seek_ms_median=%.1f seek_ms_max=%.1f origin_requests=%d file_seek_ms_median=%.1f "
        "file_seek_ms_max=%.1f\n",
        seekMedian(*throughProxy), *std::max_element(throughProxy->begin(), throughProxy->end()), originRequests,
        seekMedian(*direct), *std::max_element(direct->begin(), direct->end()));
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("proxy-seek", "FILE --seeks N", runProxySeek);

}  // namespace korvid::bench
