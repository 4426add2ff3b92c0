#pragma once

// The local VOD proxy: a loopback HTTP server (127.0.0.1 only) that fetches a media's origin in byte ranges,
// keeps what it fetched on disk under the cache root, and answers the player's ranges from that cache. One
// manager per window, on that window's GUI thread; the proxy itself runs on a thread of its own.

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/local_proxy_cache_snapshot.h"
#include "app/vod_proxy/proxy_config.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QThread;

namespace glaze {
class Clock;
}

namespace korvid::vod_proxy {

class ProxyCore;
class ProxyServer;
class SnapshotBoard;

// What the player is given for one prepared media.
struct MediaDescriptor {
    QString mediaId;
    QString localUrl;  // "http://127.0.0.1:<port>/mp4/<mediaId>/video.mp4" or ".../hls/<mediaId>/master.m3u8"
    QString originalUrl;
    QString mediaType;  // "hls" or "mp4"
    QString host;
    int port = 0;
    OrderedMap<QString, QString> headers;

    bool operator==(const MediaDescriptor&) const = default;
};

// The cache root: "$XDG_CACHE_HOME/korvid/vod_cache", else "<the app's own temporary folder>/vod_cache".
[[nodiscard]] QString defaultCacheRoot(const QString& cacheFolder, const QString& temporaryFolder);

class VodProxyManager : public QObject {
    Q_OBJECT
public:
    struct Sinks {
        std::function<void(const QString&)> info;   // an information line (GUI thread)
        std::function<void(const QString&)> error;  // an error line the user also sees (GUI thread)
    };
    // With coreClock the proxy's state lives on the caller's thread and every delay follows that clock (tests in
    // virtual time); without, the proxy runs on a thread of its own in real time.
    VodProxyManager(ProxyConfig config, Sinks sinks, const glaze::Clock* coreClock = nullptr,
                    QObject* parent = nullptr);
    ~VodProxyManager() override;

    // A descriptor whose local address plays the media through the proxy, or none: the origin is then played.
    QCoro::Task<std::optional<MediaDescriptor>> prepareForPlayback(OrderedMap<QString, QString> headers,
                                                                   QString mediaType, QString url,
                                                                   qint64 resumePositionMs);
    void releaseMedia(const QString& mediaId);
    [[nodiscard]] std::optional<LocalProxyCacheSnapshot> cacheSnapshotFor(const QString& mediaId) const;

    [[nodiscard]] int port() const;
    [[nodiscard]] bool hasDescriptor(const QString& mediaId) const { return _descriptors.contains(mediaId); }
    [[nodiscard]] int serverStarts() const { return _serverStarts; }

private:
    bool ensureStarted();
    void shutDown();

    ProxyConfig _config;
    Sinks _sinks;
    const glaze::Clock* _coreClock;
    std::unique_ptr<glaze::Clock> _ownClock;
    std::shared_ptr<SnapshotBoard> _board;
    QThread* _thread = nullptr;
    ProxyCore* _core = nullptr;
    std::unique_ptr<ProxyServer> _server;
    std::map<QString, MediaDescriptor> _descriptors;
    int _serverStarts = 0;
};

}  // namespace korvid::vod_proxy
