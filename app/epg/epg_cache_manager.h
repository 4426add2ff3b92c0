#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/json.h"
#include "glaze/lifetime.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <utility>
#include <vector>

namespace korvid {

class EpgCache;
class EpgReceiver;
class Globals;
class UnifiedChunkCache;

// Decides whether a source's processed guide on disk can stand in for a download, merges it into the window's
// catalogue (Globals::p epgChans / epgProgs, only the in-memory guide window) and clears it. Chunks are read and
// decoded off the GUI thread by the chunk cache; the merges run on the GUI thread chunk by chunk. GUI thread only.
class EpgCacheManager {
public:
    static constexpr qint64 kFreshSeconds = 6 * 3600;
    static constexpr qint64 kFutureSeconds = 12 * 3600;

    EpgCacheManager(Globals& globals, UnifiedChunkCache& chunks, EpgCache& cache, EpgReceiver& receiver);
    ~EpgCacheManager();
    EpgCacheManager(const EpgCacheManager&) = delete;
    EpgCacheManager& operator=(const EpgCacheManager&) = delete;

    // True when the guide must be downloaded again: no finished processed guide under key, one older than 6 h, or
    // one made from another address than guideAddress (a guide recorded without its address counts as that). Logs
    // name the key only: the address may carry a password.
    QCoro::Task<bool> shouldRefreshData(QString guideAddress, QString key);
    // True when the guide the window loaded for the source from guideAddress is fresh and reaches far enough.
    QCoro::Task<bool> shouldRelyOnCachedEpg(QString providerName, QString guideAddress = {});
    // True when at least one chunk of the source's processed guide (made from guideAddress) was merged. A processed
    // guide this window has already merged, unchanged on disk since and still in memory, is not read again: a start
    // asks for more than one guide pass, and each would read every guide.
    QCoro::Task<bool> loadCachedEpgForProvider(QString providerName, QString guideAddress = {});
    // Processed guides read from disk so far (for tests and measurements).
    [[nodiscard]] int processedGuideReads() const { return _processedGuideReads; }
    // Every source's processed guide, the in-memory guide and the current-programme cache.
    QCoro::Task<void> clearEpgCache();
    void clearEpgCacheTracking();

private:
    // One chunk's channels, and per guide channel its programmes of the widest in-memory window.
    struct DecodedChunk {
        bool readable = false;  // the text is one JSON object
        bool hasGuide = false;  // it names a channel or programme table
        std::vector<std::pair<QString, EpgChan>> channels;
        std::vector<std::pair<QString, std::vector<EpgProg>>> programmes;
    };
    // Any thread; throws on a malformed entry, with what was learnt up to it in `into`. The chunk's tree is never
    // built whole: each channel and programme is converted and dropped as soon as the parser has read it.
    static void decodeChunk(const QByteArray& text, qint64 past, qint64 limit, DecodedChunk& into);
    // Merges a decoded chunk into the in-memory window of each channel. A channel not yet in `delivered` (the
    // channels this read of the guide has met) loses what it held first.
    void mergeChunk(const QString& providerName, DecodedChunk chunk, QSet<QString>& delivered);
    struct Counts {
        qint64 channels = 0;
        qint64 programmes = 0;
        qint64 guideChannels = 0;  // distinct guide channel ids
        bool hasFuture = false;
    };
    // Counts over every channel of the source. Hundreds of thousands of channels take the GUI thread far longer
    // than a frame, so the count gives the event loop a turn after each kCountSliceUs of work and looks the lists
    // up again after it, as they stand then.
    QCoro::Task<Counts> count(QString providerName) const;
    static constexpr std::int64_t kCountSliceUs = 8'000;
    static constexpr std::size_t kCountBlockChannels = 2048;  // channels counted between two looks at the clock
    static constexpr std::int64_t kRefreshGapUs = 1'000'000;

    Globals& _globals;
    UnifiedChunkCache& _chunks;
    EpgCache& _cache;
    EpgReceiver& _receiver;
    QSet<QString> _fresh;
    QHash<QString, QString> _loadedFrom;  // source -> guideSourceTag of the address its loaded guide came from
    QSet<QString> _sufficientFuture;
    QSet<QString> _withData;
    QHash<QString, qint64> _programmeCounts;
    QHash<QString, qint64> _channelCounts;
    QHash<QString, QDateTime> _mergedGuides;  // cache key -> the merged processed guide's time of writing
    int _processedGuideReads = 0;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid
