#pragma once

#include "app/vod_proxy/chunk_fetch.h"
#include "app/vod_proxy/hls_playlist.h"
#include "app/vod_proxy/origin_source.h"
#include "app/vod_proxy/proxy_media.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace korvid::vod_proxy {

class ConcurrencyLimiter;

// The answer to one HLS request, decided on the proxy's thread: a body in memory (playlists, keys, subtitles,
// error texts) or a segment file to stream.
struct HlsReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QString filePath;
};

// One prepared HLS media: rewrites the origin's playlists so that everything the player fetches passes through
// the proxy, keeps segments as files under "<root>/hls_<hash>/hls/", and reads about 90 s ahead of the player.
// Only what a playlist it served named is ever fetched: any other address or name is not found.
// Lives on the proxy's thread; every callback is called there.
class HlsMedia : public ProxyMedia {
    Q_OBJECT
public:
    using Done = std::function<void(HlsReply)>;

    HlsMedia(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, const QString& originUrl,
             qint64 resumePositionMs, ProxyLog log, QObject* parent);
    ~HlsMedia() override;

    // False when the media's folder cannot be made: the media is then played from its origin.
    [[nodiscard]] bool ready() const { return _ready; }

    // The playlist the player opens first (name empty) or a nested one the proxy handed out. Resources go by the
    // local names the served playlists gave them; localBase is "http://127.0.0.1:<port>", mediaId the id in the
    // addresses.
    void playlist(const QString& name, const QString& localBase, const QString& mediaId, Done done);
    void segment(const QString& name, Done done);
    void key(const QString& name, Done done);
    void subtitle(const QString& name, const QString& localBase, const QString& mediaId, Done done);

    [[nodiscard]] LocalProxyCacheSnapshot snapshot() const override;
    // The segments around the one played last (300 s behind, 90 s ahead); every cached one before any is played.
    [[nodiscard]] QStringList protectedFiles() const override;
    void filesRemoved(const QStringList& paths) override;
    [[nodiscard]] QString segmentPath(const QString& name) const;

private:
    using StatusDone = std::function<void(int status)>;  // 0: done
    struct Body {
        int status = 0;  // 0: the bytes are the resource; else the status to answer
        QByteArray bytes;
        bool gzipped = false;  // the origin said it sent gzip
        QUrl address;          // where it came from, after redirects: the base of its relative addresses
    };

    void fetchBody(const QUrl& address, std::function<void(Body)> done);
    // done gets the status (0: fetched), the text and where it came from after redirects.
    void fetchText(const QUrl& address, std::function<void(int status, QString text, QUrl from)> done);
    void answerMediaPlaylist(const QString& text, const QUrl& address, const QString& localBase, const QString& mediaId,
                             Done done);
    void registerServed(const RewrittenPlaylist& playlist);
    [[nodiscard]] std::map<QString, QString>& addressesOf(HlsResource kind);
    // The origin address of what a served playlist named so; none for any other name.
    [[nodiscard]] std::optional<QString> servedAddress(HlsResource kind, const QString& name);
    void ensureSegment(const QString& name, bool urgent, StatusDone done);
    void runSegmentDownload(const QString& name, ConcurrencyLimiter* pool);
    void onSegmentFetched(const QString& name, ChunkFetchResult result);
    [[nodiscard]] ChunkFetch::Setup wholeBodySetup(const QUrl& address, const QString& temporaryPath,
                                                   qint64 maxBytes) const;
    void prefetch(const std::vector<QString>& names, StatusDone done);
    void pumpPrefetch();
    void endPrefetch(int status);
    void readAheadFrom(const QString& name);
    [[nodiscard]] bool isCached(const QString& name) const { return _cached.contains(name); }

    QString _assetDir;
    QString _segmentDir;
    bool _ready = false;

    std::vector<QString> _segmentNames;            // playlist order, every playlist served
    std::map<QString, QString> _segmentAddresses;  // local name -> origin address, as the three below
    std::map<QString, QString> _playlistAddresses;
    std::map<QString, QString> _keyAddresses;
    std::map<QString, QString> _subtitleAddresses;
    QSet<QString> _cached;  // segment files on disk, as far as this media and the budget's word tell
    std::map<QString, SharedDownload<StatusDone>> _inFlight;
    QString _lastPlayed;
    double _segmentSeconds = kDefaultSegmentSeconds;

    std::deque<QString> _prefetchQueue;
    bool _prefetchRunning = false;
    std::vector<StatusDone> _prefetchWaiters;
};

}  // namespace korvid::vod_proxy
