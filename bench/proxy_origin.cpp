/*
 * Serves a file over loopback HTTP from a server thread and pulls it back through the proxy, while
 * the calling thread keeps its Qt event loop turning. Preparing comes first, since the read needs
 * a path the proxy already knows. Both helpers return only once their work has ended, so their
 * by-reference results are settled by then.
 */
#include "bench/proxy_origin.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <future>

namespace korvid::bench {

FileOrigin::FileOrigin(QString path) : _path(std::move(path)), _server(std::make_unique<httplib::Server>())
{
    _server->Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
        ++_requests;
        // Opened per request, so requests handled at once on different server threads don't share
        // a read position.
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
            // An open end arrives as -1 and leaves last at the final byte. With size 1000,
            // 200-1999 becomes 200-999, 800 bytes.
            if (req.ranges.front().second >= 0)
                last = std::min<qint64>(req.ranges.front().second, size - 1);
        }
        // httplib would otherwise apply the range again to the already cut body.
        const_cast<httplib::Request&>(req).ranges.clear();
        file.seek(first);
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(first) + '-' + std::to_string(last) + '/' + std::to_string(size));
        res.set_content(file.read(last - first + 1).toStdString(), "application/octet-stream");
    });
    // Binding before the thread starts means url() has its port once the constructor returns.
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
}

FileOrigin::~FileOrigin()
{
    // Makes listen_after_bind return; without it the join would wait forever.
    _server->stop();
    _thread.join();
}

std::optional<vod_proxy::MediaDescriptor> prepareThroughProxy(vod_proxy::VodProxyManager& manager,
                                                              const std::string& url)
{
    std::optional<vod_proxy::MediaDescriptor> media;
    bool prepared = false;
    auto prepare = [&]() -> QCoro::Task<> {
        media = co_await manager.prepareForPlayback({}, QStringLiteral("mp4"), QString::fromStdString(url), 0);
        prepared = true;
    };
    // The named lambda must outlive the coroutine, which uses its captures after resuming.
    auto task = prepare();
    while (!prepared)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return media;
}

qint64 readThroughProxy(int port, const std::string& path, qint64 size, qint64& maxGapMs)
{
    auto reading = std::async(std::launch::async, [port, path, size] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120, 0);
        qint64 at = 0;
        while (at < size) {
            const httplib::Result result = client.Get(
                path.c_str(),
                {{"Range", "bytes=" + std::to_string(at) + '-' + std::to_string(at + kProxyReadWindow - 1)}});
            if (!result || result->status != 206 || result->body.empty())
                return qint64(-1);
            // Advances by what arrived, so a short body leaves no hole.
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
        // A 12 ms pass counts as 7, the timer's own 5 ms taken off; the maximum carries over
        // between calls.
        maxGapMs = std::max(maxGapMs, gap.restart() - 5);
    }
    return reading.get();
}

}  // namespace korvid::bench
