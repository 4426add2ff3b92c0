#pragma once

#include "app/foundation/records/local_proxy_cache_snapshot.h"
#include "app/vod_proxy/concurrency_limiter.h"
#include "app/vod_proxy/origin_source.h"
#include "app/vod_proxy/proxy_config.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
class FolderBudget;
}  // namespace glaze

namespace korvid::vod_proxy {

class HlsMedia;
class Mp4Media;
class ProxyMedia;

enum class MediaKind { hls, mp4 };

// The cache snapshots the proxy publishes for the GUI: copies, written on the proxy's thread whenever a media's
// cache changes and read from any thread without walking a folder.
class SnapshotBoard {
public:
    void publish(const QString& mediaId, LocalProxyCacheSnapshot snapshot);
    void forget(const QString& mediaId);
    [[nodiscard]] std::optional<LocalProxyCacheSnapshot> read(const QString& mediaId) const;

private:
    mutable std::mutex _mutex;
    std::map<QString, LocalProxyCacheSnapshot> _snapshots;
};

// The proxy's state: the prepared media (one at a time), the network client and its two pools. Lives on one
// thread (the window's proxy thread; a test's own thread in virtual time) and is only touched there: the server's
// handler threads reach it by queued calls.
class ProxyCore : public QObject {
    Q_OBJECT
public:
    ProxyCore(ProxyConfig config, const glaze::Clock& clock, ProxyLog log, std::shared_ptr<SnapshotBoard> board,
              QObject* parent = nullptr);
    ~ProxyCore() override;

    // Makes id the one media served, dropping the others. Empty when it is ready; else why it cannot be served
    // (the caller then plays the origin directly). `quiet` is set for reasons that are not failures.
    QString prepare(const QString& id, MediaKind kind, const OriginProvider& provider, const QString& originUrl,
                    qint64 resumePositionMs, bool* quiet);
    [[nodiscard]] Mp4Media* mp4(const QString& id) const;
    [[nodiscard]] HlsMedia* hls(const QString& id) const;
    [[nodiscard]] bool hasMedia(const QString& id) const { return !id.isEmpty() && id == _mediaId && _media; }
    // Drops every media: their waiting requests end.
    void dropAll();

    [[nodiscard]] const ProxyConfig& config() const { return _config; }

private:
    void notePlainOrigins();
    void publish();

    ProxyConfig _config;
    const glaze::Clock& _clock;
    ProxyLog _log;
    std::shared_ptr<SnapshotBoard> _board;
    std::shared_ptr<glaze::FolderBudget> _budget;
    std::unique_ptr<QNetworkAccessManager> _network;  // made on first use, on this object's thread
    ConcurrencyLimiter _priority;
    ConcurrencyLimiter _background;
    QString _mediaId;
    QString _originKey;
    ProxyMedia* _media = nullptr;
    QSet<QString> _rangelessOrigins;  // scheme://host:port of origins that answered a range with the whole file
};

}  // namespace korvid::vod_proxy
