#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/local_proxy_cache_snapshot.h"
#include "glaze/value.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid::playback {

// A media the local VOD proxy serves on the loopback address.
struct LocalProxyDescriptor {
    QString mediaId;
    QString localUrl;     // the loopback address the player opens
    QString originalUrl;  // the origin it serves
    QString mediaType;
    QString host;
    int port = 0;
    OrderedMap<QString, QString> headers;

    // mediaId, localUrl, originalUrl, mediaType, host, port and, when there are headers, headers.
    [[nodiscard]] glaze::ValueMap toMetadata() const;
    bool operator==(const LocalProxyDescriptor&) const = default;
};

// "hls" for HLS playlists, DASH manifests and Plex transcodes, "mp4" for every other address.
QString inferMediaTypeFromUrl(const QString& url);

// The window's local VOD proxy as playback uses it. Until the proxy exists the window has none and VOD plays from
// its origin. GUI thread only.
class LocalVodProxy {
public:
    virtual ~LocalVodProxy() = default;
    // A descriptor of the media, or none when the proxy cannot serve it (the origin is then played).
    virtual QCoro::Task<std::optional<LocalProxyDescriptor>> prepareForPlayback(OrderedMap<QString, QString> headers,
                                                                                QString mediaType, QString url,
                                                                                qint64 resumePositionMs) = 0;
    virtual void releaseMedia(const QString& mediaId) = 0;
    // What the proxy has cached of a media now, or none when it holds no media under that id. No side effects.
    [[nodiscard]] virtual std::optional<LocalProxyCacheSnapshot> cacheSnapshotFor(const QString& mediaId) const = 0;
};

}  // namespace korvid::playback
