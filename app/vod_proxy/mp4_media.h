#pragma once

#include "app/vod_proxy/chunk_fetch.h"
#include "app/vod_proxy/mp4_store.h"
#include "app/vod_proxy/mp4_tail.h"
#include "app/vod_proxy/origin_source.h"
#include "app/vod_proxy/proxy_media.h"
#include "app/vod_proxy/range_request.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace korvid::vod_proxy {

// The answer to a player's request for a range, decided before any byte is sent.
struct Mp4Plan {
    int status = 0;  // 206, or the error status (404, 416, 502, 504, or the origin's)
    qint64 start = 0;
    qint64 end = 0;  // inclusive
    std::optional<qint64> total;
    QString readerId;
};

// Where the bytes at an offset are now: a whole chunk file. An empty path: they cannot be had.
struct ChunkLocation {
    QString path;
    qint64 chunkStart = 0;
    qint64 length = 0;
};

// One prepared MP4 media: its chunk cache, the downloads in flight (one per chunk, shared by every waiter), the
// readers whose positions steer read-ahead, and the decisions for the player's requests.
// Lives on the proxy's thread; every callback is called there.
class Mp4Media : public ProxyMedia {
    Q_OBJECT
public:
    Mp4Media(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, QString originUrl,
             qint64 resumePositionMs, ProxyLog logSink, QObject* parent);
    ~Mp4Media() override;

    // Plans a request: waits for its first chunk (and, for an open-ended read, for the file's length).
    void openRequest(std::optional<RangeBounds> range, std::function<void(Mp4Plan)> done);
    // The chunk that holds offset, fetched first when missing; moves the reader there.
    void locate(const QString& readerId, qint64 offset, std::function<void(ChunkLocation)> done);
    // A chunk file vanished under a reader: forget what the map says and look at the folder again.
    void chunkFileLost();
    void closeRequest(const QString& readerId);
    // The playlist of the media's HLS view; while the length is unknown, it also sends for the file's end.
    [[nodiscard]] QByteArray hlsViewPlaylist(const QString& mediaId);

    [[nodiscard]] LocalProxyCacheSnapshot snapshot() const override;
    // What the disk budget must keep while this media plays: the chunk at offset 0, the chunk that holds the last
    // byte, and every chunk around the resume point.
    [[nodiscard]] QStringList protectedFiles() const override;
    void filesRemoved(const QStringList& paths) override;
    // True once the origin answered a range with the whole file: it must be played directly.
    [[nodiscard]] bool originIgnoresRanges() const { return _rangeless; }
    [[nodiscard]] const Mp4Store& store() const { return _store; }
    [[nodiscard]] const Mp4Tail& tail() const { return _tail; }

    // Without a known total, nothing past this is promised or streamed.
    static constexpr qint64 kUnknownTotalLimit = 100LL * 1024 * 1024;

private:
    struct Outcome {
        bool ok = false;
        int upstreamStatus = 0;
    };
    using ChunkWaiter = std::function<void(Outcome)>;

    void ensureChunk(qint64 start, bool urgent, ChunkWaiter done);
    void runDownload(qint64 start, ConcurrencyLimiter* pool);
    void onFetched(qint64 start, ChunkFetchResult result);
    void finishDownload(qint64 start, Outcome outcome);
    [[nodiscard]] bool withinRelevanceWindow(qint64 start) const;
    [[nodiscard]] std::optional<qint64> minReaderPosition() const;
    void readAhead(qint64 from);
    // Fetches the file's last bytes into the tail when playback wants them: by their range once the length is
    // known, else by a suffix range whose reply tells the length.
    void fetchTailWhenDue();
    void onTailFetched(ChunkFetchResult result);
    // A download of bytes start..end; a whole-file answer at offset 0 is cut at nominal.
    [[nodiscard]] ChunkFetch::Setup rangeSetup(qint64 start, qint64 end, qint64 nominal,
                                               const QString& temporaryPath) const;
    // Whether the chunks from start to end are cached or on their way (a small file's start-up chunks reach its
    // end: no tail is needed).
    [[nodiscard]] bool chunksHold(qint64 start, qint64 end);
    // Whether the whole chunk at start lies in the stored tail: it is never fetched as a chunk.
    [[nodiscard]] bool inTail(qint64 chunkStart) const;
    void planAfterFirstChunk(std::optional<RangeBounds> range, QString readerId, std::function<void(Mp4Plan)> done);
    void whenTotalKnown(int waitMs, std::function<void()> then);
    void wakeTotalWaiters();
    void reportWritten(qint64 chunkStart) const;

    Mp4Store _store;
    Mp4Tail _tail;
    bool _tailWanted = false;  // playback started at the beginning: players probe the file's end next
    bool _tailFetching = false;
    std::map<qint64, SharedDownload<ChunkWaiter>> _inFlight;
    std::map<QString, qint64> _readers;
    std::vector<std::function<void()>> _totalWaiters;
    bool _rangeless = false;
    bool _disposed = false;
    quint64 _nextReader = 0;
};

}  // namespace korvid::vod_proxy
