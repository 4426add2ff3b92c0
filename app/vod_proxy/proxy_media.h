#pragma once

#include "app/foundation/records/local_proxy_cache_snapshot.h"
#include "app/vod_proxy/origin_source.h"
#include "app/vod_proxy/proxy_config.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace glaze {
class Clock;
class FolderBudget;
}  // namespace glaze

namespace korvid::vod_proxy {

class ConcurrencyLimiter;

// What the proxy's shared network side lends a media.
struct MediaNetwork {
    QNetworkAccessManager* network = nullptr;
    ConcurrencyLimiter* priority = nullptr;    // downloads a player waits for
    ConcurrencyLimiter* background = nullptr;  // read-ahead
    const glaze::Clock* clock = nullptr;
    std::function<double()> jitter;
    glaze::FolderBudget* budget = nullptr;  // the cache root's, shared by every window
};

// One prepared media as the proxy core sees it, whatever its kind: where its bytes come from, what the proxy
// lends it, and what it tells the cache's users. Lives on the proxy's thread.
class ProxyMedia : public QObject {
    Q_OBJECT
public:
    ProxyMedia(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, qint64 resumePositionMs,
               ProxyLog log, QObject* parent);

    [[nodiscard]] virtual LocalProxyCacheSnapshot snapshot() const = 0;
    // What the disk budget must keep while this media plays.
    [[nodiscard]] virtual QStringList protectedFiles() const = 0;
    // The disk budget deleted these files (any media's, any window's): what this media holds changes with them.
    virtual void filesRemoved(const QStringList& paths) = 0;
    Q_SIGNAL void cacheChanged();

protected:
    void log(const QString& line) const { _log(line); }

    const ProxyConfig _config;
    MediaNetwork _net;
    OriginProvider _provider;
    Origin _origin;
    qint64 _resumePositionMs;  // where playback will start (0: the beginning)
    ProxyLog _log;
};

// "<prefix>_" + the first 16 hex digits of SHA-256(originUrl): the same address finds its cache folder again.
[[nodiscard]] QString mediaFolderName(const QString& prefix, const QString& originUrl);
// Creates the folder (and its parents) readable by the owner only; false when it cannot be made.
bool makePrivateDir(const QString& path);
// Whether path names a file directly inside dir (both compared as clean absolute paths).
[[nodiscard]] bool liesDirectlyIn(const QString& path, const QString& dir);
// A fresh name beside finalPath for a download in progress ("<final>.<pid>-<random>.tmp"); no two downloads share
// one, and the name tells which process writes it.
[[nodiscard]] QString uniqueTemporaryPath(const QString& finalPath);
// Whether a temporary file was left by a process that no longer runs (killed mid-download): nobody finishes it.
[[nodiscard]] bool isOrphanedDownload(const QString& fileName);
// Removes the orphaned temporary files directly in dir; running downloads of this or another process stay.
void removeOrphanedDownloads(const QString& dir);

// One download that every waiter of a resource shares; started once a pool gave it a slot.
template <typename Waiter>
struct SharedDownload {
    bool started = false;
    std::vector<Waiter> waiters;
};

// Asks the disk budget for room before a download of about `bytes`; the room is held while the returned
// reservation lives.
[[nodiscard]] std::shared_ptr<void> reserveCacheRoom(glaze::FolderBudget& budget, qint64 bytes, const ProxyLog& log);

}  // namespace korvid::vod_proxy
