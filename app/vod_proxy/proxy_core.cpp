/*
 * Keeps at most one prepared media and decides whether an origin can be proxied at all. Preparing
 * drops the previous media, checks the address, makes the cache folder and builds the HLS or MP4
 * object. From then on the media's change signal copies its snapshot to a mutex-guarded board that
 * other threads read, and renews the list of files the disk budget must keep. What a dropped MP4
 * media learned about its origin's range support outlives it and steers later preparations.
 */
#include "app/vod_proxy/proxy_core.h"

#include "app/vod_proxy/hls_media.h"
#include "app/vod_proxy/media_type.h"
#include "app/vod_proxy/mp4_media.h"
#include "glaze/folder_budget.h"

#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrl>

namespace korvid::vod_proxy {
namespace {

// Brings scheme, host and effective port to one spelling: an https address without a port and the
// same one with :443 give the same key.
QString originKey(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80));
}

}  // namespace

void SnapshotBoard::publish(const QString& mediaId, LocalProxyCacheSnapshot snapshot)
{
    const std::lock_guard lock(_mutex);
    _snapshots[mediaId] = std::move(snapshot);
}

void SnapshotBoard::forget(const QString& mediaId)
{
    const std::lock_guard lock(_mutex);
    _snapshots.erase(mediaId);
}

std::optional<LocalProxyCacheSnapshot> SnapshotBoard::read(const QString& mediaId) const
{
    const std::lock_guard lock(_mutex);
    const auto found = _snapshots.find(mediaId);
    return found == _snapshots.end() ? std::nullopt : std::optional<LocalProxyCacheSnapshot>(found->second);
}

ProxyCore::ProxyCore(ProxyConfig config, const glaze::Clock& clock, ProxyLog log, std::shared_ptr<SnapshotBoard> board,
                     QObject* parent)
    : QObject(parent),
      _config(std::move(config)),
      _clock(clock),
      _log(std::move(log)),
      _board(std::move(board)),
      _budget(_config.budget ? _config.budget
                             : std::make_shared<glaze::FolderBudget>(_config.cacheRoot, _config.maxCacheBytes)),
      _priority(_config.priorityPoolSize),
      _background(_config.backgroundPoolSize)
{
    // Any window's download may make room by deleting files of this one's media: its snapshot must not count them.
    _budget->watchRemovals(this, [this](const QStringList& paths) {
        // Queued because the budget may report from another window's thread. By the time this runs
        // the media may be gone or replaced, hence the check inside.
        QMetaObject::invokeMethod(
            this,
            [this, paths] {
                if (_media)
                    _media->filesRemoved(paths);
            },
            Qt::QueuedConnection);
    });
}

ProxyCore::~ProxyCore()
{
    // The watcher captures this, so it is taken off before the media is torn down.
    _budget->watchRemovals(this, {});
    dropAll();
}

void ProxyCore::notePlainOrigins()
{
    // Asked just before the media is deleted, while _originKey still belongs to it. With an HLS
    // media or none the cast gives null and nothing is noted.
    if (const auto* media = qobject_cast<Mp4Media*>(_media); media && media->originIgnoresRanges())
        _rangelessOrigins.insert(_originKey);
}

QString ProxyCore::prepare(const QString& id, MediaKind kind, const OriginProvider& provider, const QString& originUrl,
                           qint64 resumePositionMs, bool* quiet)
{
    *quiet = false;
    // The old media goes even when the new one is refused below, so after an error nothing is
    // served.
    dropAll();
    const QUrl url(originUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("only http and https origins are proxied");
    if (kind == MediaKind::mp4 && _rangelessOrigins.contains(originKey(url))) {
        *quiet = true;
        return QStringLiteral("the origin ignores byte ranges");
    }
    if (kind == MediaKind::hls && isDashManifest(originUrl)) {
        *quiet = true;
        return QStringLiteral("a DASH manifest is not an HLS playlist");
    }
    if (!makePrivateDir(_config.cacheRoot))
        return QStringLiteral("the cache folder cannot be created");
    if (!_network) {
        _network = std::make_unique<QNetworkAccessManager>();
        _network->setAutoDeleteReplies(false);
    }
    // The jitter factor lies from 0.5 up to, but not including, 1.5. The lent pointers stay valid
    // because the destructor deletes the media before the members they point to.
    MediaNetwork net{_network.get(),
                     &_priority,
                     &_background,
                     &_clock,
                     [] { return 0.5 + QRandomGenerator::global()->generateDouble(); },
                     _budget.get()};
    if (kind == MediaKind::hls) {
        auto* hls = new HlsMedia(_config, net, provider, originUrl, resumePositionMs, _log, this);
        if (!hls->ready()) {
            delete hls;
            return QStringLiteral("the media's cache folder cannot be created");
        }
        _media = hls;
    } else {
        _media = new Mp4Media(_config, net, provider, originUrl, resumePositionMs, _log, this);
    }
    // Set after the media exists, so a failed preparation leaves no id for the lookups to match.
    _mediaId = id;
    _originKey = originKey(url);
    connect(_media, &ProxyMedia::cacheChanged, this, [this, media = _media] {
        // dropAll clears _media before deleting the object, so a signal sent during the deletion
        // is ignored here.
        if (media == _media)
            publish();
    });
    publish();
    return {};
}

void ProxyCore::publish()
{
    _board->publish(_mediaId, _media->snapshot());
    // The files the playing media needs change as its length becomes known.
    _budget->protect(this, _media->protectedFiles());
}

Mp4Media* ProxyCore::mp4(const QString& id) const
{
    // Null also when the id matches but the media is of the other kind. The pointer holds until
    // the next prepare or dropAll.
    return !id.isEmpty() && id == _mediaId ? qobject_cast<Mp4Media*>(_media) : nullptr;
}

HlsMedia* ProxyCore::hls(const QString& id) const
{
    return !id.isEmpty() && id == _mediaId ? qobject_cast<HlsMedia*>(_media) : nullptr;
}

void ProxyCore::dropAll()
{
    notePlainOrigins();
    if (!_mediaId.isEmpty())
        _board->forget(_mediaId);
    delete std::exchange(_media, nullptr);
    _mediaId.clear();
    // An empty list lifts the protection, so the budget may trim the dropped media's files.
    _budget->protect(this, {});
}

}  // namespace korvid::vod_proxy
