/*
 * Starts the loopback proxy on first use, registers each media with the core and hands back a
 * local address for it. Requests go to the core as queued calls and their results return through a
 * future, so the manager's own members are used on its thread. Cache figures take a shorter way,
 * through a board that core and manager share. Shutdown has a fixed order: detach the server, end
 * the core, then stop the server.
 */
#include "app/vod_proxy/vod_proxy_manager.h"

#include "app/vod_proxy/media_id.h"
#include "app/vod_proxy/proxy_core.h"
#include "app/vod_proxy/proxy_server.h"
#include "glaze/clock.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <QCoroFuture>

namespace korvid::vod_proxy {
namespace {

// The core's answer on its way back: an empty error means success, and quiet sends a failure to
// the info sink instead of the error sink.
struct Prepared {
    QString error;
    bool quiet = false;
};

}  // namespace

QString defaultCacheRoot(const QString& cacheFolder, const QString& temporaryFolder)
{
    return (cacheFolder.isEmpty() ? temporaryFolder : cacheFolder) + QStringLiteral("/vod_cache");
}

VodProxyManager::VodProxyManager(ProxyConfig config, Sinks sinks, const glaze::Clock* coreClock, QObject* parent)
    : QObject(parent),
      _config(std::move(config)),
      _sinks(std::move(sinks)),
      _coreClock(coreClock),
      _board(std::make_shared<SnapshotBoard>())
{
}

VodProxyManager::~VodProxyManager()
{
    shutDown();
}

int VodProxyManager::port() const
{
    return _server ? _server->port() : -1;
}

bool VodProxyManager::ensureStarted()
{
    // A failed bind resets _server, so its presence means the proxy is up and the next call after
    // a failure starts afresh.
    if (_server)
        return true;
    // Lines come from the proxy's threads; they are written on this one.
    ProxyLog log = [self = QPointer<VodProxyManager>(this)](const QString& line) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, line] {
                if (self && self->_sinks.info)
                    self->_sinks.info(line);
            },
            Qt::QueuedConnection);
    };
    if (!_coreClock) {
        _ownClock = std::make_unique<glaze::SystemClock>();
        _thread = new QThread(this);
        _thread->setObjectName(QStringLiteral("vod-proxy"));
    }
    const glaze::Clock& clock = _coreClock ? *_coreClock : *_ownClock;
    _core = new ProxyCore(_config, clock, log, _board);
    if (_thread) {
        // An object with a parent cannot change threads, so the core has none; the finished
        // connection below takes over deleting it.
        _core->moveToThread(_thread);
        connect(_thread, &QThread::finished, _core, &QObject::deleteLater);
        _thread->start();
    }
    _server = std::make_unique<ProxyServer>(*_core, log);
    // Counts attempts, including those whose bind then fails.
    ++_serverStarts;
    if (!_server->start(_config.listenPort)) {
        // Undoes the thread, core and server before throwing, so no half-started proxy is left
        // behind.
        shutDown();
        throw std::runtime_error("the loopback port cannot be bound");
    }
    _sinks.info(QStringLiteral("LocalVodProxyManager: Proxy ready on http://127.0.0.1:%1").arg(_server->port()));
    return true;
}

// Runs from the destructor and after a failed bind. Each step copes with members that are already
// null, so a second run does nothing.
void VodProxyManager::shutDown()
{
    // Handlers waiting on the core get no answer once it is detached and gone, so the server can then stop.
    if (_server)
        _server->detachCore();
    // With a thread of its own the core is deleted as that thread finishes, and only the pointer
    // is cleared here; otherwise it lives on this thread and is deleted directly.
    if (_thread) {
        _thread->quit();
        _thread->wait();  // the core is deleted on its thread as it finishes
        delete std::exchange(_thread, nullptr);
        _core = nullptr;
    } else {
        delete std::exchange(_core, nullptr);
    }
    if (_server)
        _server->stop();
    _server.reset();
    // Released after the core, which was built with a reference to this clock.
    _ownClock.reset();
}

// The parameters are taken by value because the coroutine goes on using them after it suspends,
// when the caller's own objects may be gone.
QCoro::Task<std::optional<MediaDescriptor>> VodProxyManager::prepareForPlayback(OrderedMap<QString, QString> headers,
                                                                                QString mediaType, QString url,
                                                                                qint64 resumePositionMs)
{
    QPointer<VodProxyManager> self(this);
    try {
        ensureStarted();
    } catch (const std::exception& error) {
        _sinks.error(QStringLiteral("LocalVodProxyManager: Failed to prepare media: ") +
                     QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    const QString id = newMediaId();
    // Anything but exactly "hls" is handled as MP4.
    const MediaKind kind = mediaType == u"hls" ? MediaKind::hls : MediaKind::mp4;
    // Captures copies of the address and headers, so the core can call it later without reaching
    // into this coroutine.
    const OriginProvider provider = [url, headers] {
        return Origin{QUrl(url), headers};
    };
    // QPromise can be moved but not copied; sharing it lets the queued lambda hold it.
    auto promise = std::make_shared<QPromise<Prepared>>();
    QFuture<Prepared> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        _core,
        [core = _core, promise, id, kind, provider, url, resumePositionMs] {
            Prepared prepared;
            prepared.error = core->prepare(id, kind, provider, url, resumePositionMs, &prepared.quiet);
            promise->addResult(prepared);
            promise->finish();
        },
        Qt::QueuedConnection);
    const Prepared prepared = co_await future;
    // The manager may have been destroyed during the wait, and then no member may be touched, not
    // even the sinks.
    if (!self)
        co_return std::nullopt;
    if (!prepared.error.isEmpty()) {
        if (prepared.quiet)
            _sinks.info(QStringLiteral("LocalVodProxyManager: playing from the origin: ") + prepared.error);
        else
            _sinks.error(QStringLiteral("LocalVodProxyManager: Failed to prepare media: ") + prepared.error);
        co_return std::nullopt;
    }
    const QString localUrl = kind == MediaKind::hls
                                 ? QStringLiteral("http://127.0.0.1:%1/hls/%2/master.m3u8").arg(port()).arg(id)
                                 : QStringLiteral("http://127.0.0.1:%1/mp4/%2/video.mp4").arg(port()).arg(id);
    // The headers can be moved out here because provider holds its own copy.
    MediaDescriptor descriptor{id,
                               localUrl,
                               url,
                               kind == MediaKind::hls ? QStringLiteral("hls") : QStringLiteral("mp4"),
                               QStringLiteral("127.0.0.1"),
                               port(),
                               std::move(headers)};
    _descriptors[id] = descriptor;
    co_return descriptor;
}

// Drops the manager's record only, so hasDescriptor turns false; no call goes to the core.
void VodProxyManager::releaseMedia(const QString& mediaId)
{
    _descriptors.erase(mediaId);
}

// Reads the shared board directly, without a round trip to the core; gives none while no server
// runs.
std::optional<LocalProxyCacheSnapshot> VodProxyManager::cacheSnapshotFor(const QString& mediaId) const
{
    if (!_server)
        return std::nullopt;
    return _board->read(mediaId);
}

}  // namespace korvid::vod_proxy
