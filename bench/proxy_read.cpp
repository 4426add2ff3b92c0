// korvid-bench proxy-read FILE: reads FILE in 4 MiB ranges as a player does: from disk directly, then through the
// caching proxy (on its own thread, as in a window) cold, from a loopback origin that serves FILE, and warm, all
// cached. Prints file_mb_per_s, cold_mb_per_s, warm_mb_per_s, the proxy's CPU per MiB read through it and the
// longest pause of the GUI thread's event loop while it served.
#include "bench/bench_command.h"

#include "app/vod_proxy/vod_proxy_manager.h"
#include "glaze/directories.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <thread>

namespace korvid::bench {

namespace {

constexpr qint64 kWindow = 4 * 1024 * 1024;

// A loopback origin that answers ranges of one file from disk.
class FileOrigin {
public:
    explicit FileOrigin(QString path) : _path(std::move(path))
    {
        _server.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
            QFile file(_path);
            if (!file.open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            const qint64 size = file.size();
            qint64 first = 0;
            qint64 last = size - 1;
            if (!req.ranges.empty()) {
                first = req.ranges.front().first;
                if (req.ranges.front().second >= 0)
                    last = std::min<qint64>(req.ranges.front().second, size - 1);
            }
            const_cast<httplib::Request&>(req).ranges.clear();
            file.seek(first);
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes " + std::to_string(first) + '-' + std::to_string(last) + '/' + std::to_string(size));
            res.set_content(file.read(last - first + 1).toStdString(), "application/octet-stream");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~FileOrigin()
    {
        _server.stop();
        _thread.join();
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/file.mp4"; }

private:
    QString _path;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

// Reads [0, size) through the proxy in 4 MiB windows; the GUI thread's loop runs meanwhile. Bytes read, or -1.
qint64 readThroughProxy(int port, const std::string& path, qint64 size, qint64& maxGapMs)
{
    auto reading = std::async(std::launch::async, [port, path, size] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120, 0);
        qint64 at = 0;
        while (at < size) {
            const httplib::Result result = client.Get(
                path.c_str(), {{"Range", "bytes=" + std::to_string(at) + '-' + std::to_string(at + kWindow - 1)}});
            if (!result || result->status != 206 || result->body.empty())
                return qint64(-1);
            at += static_cast<qint64>(result->body.size());
        }
        return at;
    });
    QElapsedTimer gap;
    gap.start();
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        maxGapMs = std::max(maxGapMs, gap.restart() - 5);
    }
    return reading.get();
}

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
        direct += file.read(kWindow).size();
    const double fileSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    QTemporaryDir cache(glaze::StandardDirectories().temporary() + QStringLiteral("/proxy-read-XXXXXX"));
    vod_proxy::ProxyConfig config;
    config.cacheRoot = cache.path() + QStringLiteral("/vod_cache");
    vod_proxy::VodProxyManager manager(config, {[](const QString&) {},
                                                [](const QString& line) {
                                                    std::fprintf(stderr, "%s\n", qPrintable(line));
                                                }});
    FileOrigin origin(path);
    std::optional<vod_proxy::MediaDescriptor> media;
    bool prepared = false;
    auto prepare = [&]() -> QCoro::Task<> {
        media = co_await manager.prepareForPlayback({}, QStringLiteral("mp4"), QString::fromStdString(origin.url()), 0);
        prepared = true;
    };
    auto task = prepare();
    while (!prepared)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
