#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/epg_records.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace korvid {

class Logger;
class UnifiedChunkCache;

// The worker's collection of one source's cached window, written batch by batch into the chunk cache as the
// source's processed guide ({"epg_chans", "epg_progs"} per chunk). Worker thread only; one run at a time.
//
// A run never destroys a finished processed guide before the new one is complete: while the source has a
// completed guide, the new chunks go to a staging key and replace the guide in one step only when the run has read
// the whole file; a run that fails drops its own chunks and leaves the old guide as it was. Without a completed
// guide the chunks go straight to the processed-guide key. A staged guide left by a process that died is settled
// when the next run for the source starts: published when it was finished, dropped otherwise.
class EpgStreamingCache {
public:
    // Items (channels plus programmes) collected before a chunk is due.
    static constexpr qint64 kChunkThreshold = 20000;

    EpgStreamingCache(UnifiedChunkCache& cache, const Logger& logger);

    // Starts collecting for source and opens its write session; guideSource (guideSourceTag of the address read,
    // may be empty) is recorded with the guide. A failed start is logged; the run then collects and retries the
    // session at the first chunk.
    QCoro::Task<void> initStreamingCache(QString providerName, QString guideSource = {});
    // True while a run collects for this source.
    bool collects(const QString& providerName) const;

    void addChannel(const QString& channelId, const EpgChan& channel);
    void addProgramme(const QString& channelId, EpgProg programme);
    qint64 itemCounter() const { return _itemCounter; }
    int chunkCounter() const { return _chunkCounter; }

    // Writes what was collected as the next chunk. A failed write keeps everything for the next attempt, which
    // carries the same chunk number.
    QCoro::Task<void> writeStreamingCacheChunk();

    // End of a run that read its guide: the rest as the last chunk, the session finalised (verified) and, when
    // staged, put in place of the old guide. True when a complete processed guide now stands for the source.
    QCoro::Task<bool> finishRun();
    // End of a run that failed: its chunks are dropped; an older processed guide stays untouched.
    QCoro::Task<void> abandonRun();

private:
    QCoro::Task<bool> openSession();
    QCoro::Task<bool> publishStaged();
    QCoro::Task<void> settleStagedGuide(QString providerName);
    void reset();

    UnifiedChunkCache& _cache;
    const Logger& _logger;

    QString _source;                  // "" between runs
    QString _writeKey;                // where this run's chunks go
    QString _guideSource;             // recorded with the guide; "" for none
    std::optional<QString> _session;  // the open session on _writeKey
    OrderedMap<QString, EpgChan> _cacheableChannels;
    OrderedMap<QString, std::vector<EpgProg>> _cacheablePrograms;
    qint64 _programmeCount = 0;
    qint64 _itemCounter = 0;
    int _chunkCounter = 0;
};

// The number of items of a processed-guide chunk: its channels plus every programme of its lists.
qint64 countItemsInEpgChunk(const nlohmann::ordered_json& chunk);

}  // namespace korvid
