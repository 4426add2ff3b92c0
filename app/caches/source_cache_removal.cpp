/*
 * Clears a source's processed data from three stores, one key at a time. For each key the file
 * store is emptied synchronously, then the chunk cache and the JSON metadata cache are awaited in
 * turn within the window's scope. An ordinary failure ends the work on that key alone, while an
 * abandoned wait ends the whole removal.
 */
#include "app/caches/source_cache_removal.h"

#include "app/caches/file_cache_manager.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/foundation/log/logger.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"

namespace korvid {

namespace {

// A store that keeps answering for a key is not asked forever.
constexpr int kMaxLookupsPerKey = 20;

}  // namespace

QStringList processedCacheKeys(const QString& sourceName)
{
    return {QStringLiteral("processed-categories-") + sourceName, QStringLiteral("processed-channels-") + sourceName,
            QStringLiteral("processed-vod-") + sourceName, QStringLiteral("processed-series-") + sourceName,
            QStringLiteral("processed-epg-fixed-") + sourceName};
}

QCoro::Task<void> removeProcessedSourceData(std::shared_ptr<const glaze::Scope> scope, FileCacheManager& files,
                                            UnifiedChunkCache& chunks, json_metadata_cache::JsonMetadataCache& metadata,
                                            const Logger& logger, QString sourceName)
{
    for (const QString& key : processedCacheKeys(sourceName)) {
        std::exception_ptr failure;
        try {
            int removed = 0;
            // One removal may leave another entry that answers for the same key, so the lookup is
            // repeated until it finds nothing or reaches the limit.
            for (int lookup = 0; lookup < kMaxLookupsPerKey && files.getFileFromCache(key); ++lookup) {
                files.removeFile(key);
                ++removed;
            }
            auto chunksGone = glaze::withinScope(scope, chunks.deleteChunkedData(key));
            co_await std::move(chunksGone);
            auto metadataGone = glaze::withinScope(scope, metadata.removeJsonMetadata(key));
            co_await std::move(metadataGone);
            // The count covers the file store only; the results of the other two removals are not
            // reported.
            logger.logI(QStringLiteral("deleteProvider: Removed %1 duplicate entries + chunks for: ").arg(removed) +
                        key);
        } catch (const glaze::WaitAbandoned&) {
            // Caught ahead of the general handler, which would otherwise go on to use the logger
            // of a window that has ended.
            throw;
        } catch (...) {
            // The stores after the one that threw are skipped for this key.
            failure = std::current_exception();
        }
        if (failure) {
            logger.logI(QStringLiteral("deleteProvider: Could not remove cache file ") + key + QStringLiteral(": ") +
                        glaze::describeException(failure));
        }
    }
}

}  // namespace korvid
