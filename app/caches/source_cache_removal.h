#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace glaze {
class Scope;
}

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
// The logger belongs to the window of `scope`: once that has ended, the removal stops at its next wait with
// WaitAbandoned and logs nothing more. The stores must outlive the call; GUI thread.
QCoro::Task<void> removeProcessedSourceData(std::shared_ptr<const glaze::Scope> scope, FileCacheManager& files,
                                            UnifiedChunkCache& chunks, json_metadata_cache::JsonMetadataCache& metadata,
                                            const Logger& logger, QString sourceName);

}  // namespace korvid
