#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace korvid {

class FileCacheManager;
class Logger;
class UnifiedChunkCache;

namespace json_metadata_cache {
class JsonMetadataCache;
}

// The cache keys of a source's processed data, in the order they are cleared: categories, channels, movies,
// series and the processed guide.
QStringList processedCacheKeys(const QString& sourceName);

// Removes every "processed-…" entry of the source from each store that may hold it: the general file store (a key
// found again is removed again, at most 20 times), the chunk cache and the JSON metadata cache. One key's failure is
// logged and the next key goes on. Used by a source's deletion and by the start-up's clean-up of orphaned entries.
// The stores must outlive the call; GUI thread or the stores' own thread.
QCoro::Task<void> removeProcessedSourceData(FileCacheManager& files, UnifiedChunkCache& chunks,
                                            json_metadata_cache::JsonMetadataCache& metadata, const Logger& logger,
                                            QString sourceName);

}  // namespace korvid
