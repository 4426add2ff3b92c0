// korvid-bench proxy-read FILE: reads FILE in 4 MiB ranges as a player does: from disk directly, then through the
// caching proxy (on its own thread, as in a window) cold, from a loopback origin that serves FILE, and warm, all
// cached. Prints file_mb_per_s, cold_mb_per_s, warm_mb_per_s, the proxy's CPU per MiB read through it and the
// longest pause of the GUI thread's event loop while it served.
#include "bench/bench_command.h"
#include "bench/proxy_origin.h"

#include "app/vod_proxy/vod_proxy_manager.h"
#include "glaze/directories.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace korvid::bench {

namespace {

int runProxyRead(const QStringList& arguments)
{
    const QString path = arguments.value(0);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: korvid-bench proxy-read FILE\n");
        return 2;
    }
    const qint64 size = file.size();
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);

    QElapsedTimer timer;
    timer.start();
    qint64 direct = 0;
    while (!file.atEnd())
        direct += file.read(kProxyReadWindow).size();
    const double fileSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    QTemporaryDir cache(glaze::StandardDirectories().temporary() + QStringLiteral("/proxy-read-XXXXXX"));
    vod_proxy::ProxyConfig config;
    config.cacheRoot = cache.path() + QStringLiteral("/vod_cache");
    vod_proxy::VodProxyManager manager(config, {[](const QString&) {},
                                                [](const QString& line) {
                                                    std::fprintf(stderr, "%s\n", qPrintable(line));
                                                }});
    FileOrigin origin(path);
    const std::optional<vod_proxy::MediaDescriptor> media = prepareThroughProxy(manager, origin.url());
    if (!media) {
        std::fprintf(stderr, "proxy-read: the proxy did not take the file\n");
        return 1;
    }
    const std::string mediaPath = "/mp4/" + media->mediaId.toStdString() + "/video.mp4";
    qint64 maxGapMs = 0;
    const double cpuBefore = processCpuSeconds();
    timer.restart();
    const qint64 cold = readThroughProxy(manager.port(), mediaPath, size, maxGapMs);
    const double coldSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    const qint64 warm = readThroughProxy(manager.port(), mediaPath, size, maxGapMs);
    const double warmSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double cpuMs = (processCpuSeconds() - cpuBefore) * 1000.0;
    if (direct != size || cold != size || warm != size) {
        std::fprintf(stderr, "proxy-read: short read (file %lld, cold %lld, warm %lld of %lld)\n",
                     static_cast<long long>(direct), static_cast<long long>(cold), static_cast<long long>(warm),
                     static_cast<long long>(size));
        return 1;
    }
    std::printf("file_mb_per_s=%.1f cold_mb_per_s=%.1f warm_mb_per_s=%.1f cpu_ms_per_mb=%.2f max_gui_gap_ms=%lld\n",
                mb / fileSeconds, mb / coldSeconds, mb / warmSeconds, cpuMs / (2 * mb),
                static_cast<long long>(maxGapMs));
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("proxy-read", "FILE", runProxyRead);

}  // namespace korvid::bench
