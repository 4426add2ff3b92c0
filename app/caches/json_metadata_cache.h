#pragma once

#include "app/caches/data_type.h"

#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {

class Logger;
class UnifiedChunkCache;

namespace json_metadata_cache {

// The file name of a key's entry without its ending: the key itself when it is a plain name, a sanitised form
// with its digest when it holds control characters or is too long; none for a key holding "/" (no entry).
std::optional<QString> fileStemForKey(const QString& key);

// Small and medium JSON documents (parsed detail replies, one-piece guides) gzip-compressed under
// <temporary>/CCache/metadata, one "<key>.json.gz" per key. File work runs on a background thread and logging on
// the calling thread; one object per thread (its Logger's). Writers and readers of one key anywhere in the process
// are serialised by the key's lock, and a write replaces the file whole.
class JsonMetadataCache {
public:
    explicit JsonMetadataCache(const Logger& logger);
    ~JsonMetadataCache();
    JsonMetadataCache(const JsonMetadataCache&) = delete;
    JsonMetadataCache& operator=(const JsonMetadataCache&) = delete;

    // True when written; never throws.
    QCoro::Task<bool> writeJsonMetadata(QString key, nlohmann::ordered_json object);
    // The stored object, or none when there is no entry or it cannot be read; never throws.
    QCoro::Task<std::optional<nlohmann::ordered_json>> readJsonMetadata(QString key);
    // Removes the key's entry (compressed or legacy plain); true when there was one. Never throws.
    QCoro::Task<bool> removeJsonMetadata(QString key);

    // <temporary>/CCache/metadata, made on first use; none when it cannot be made.
    std::optional<QString> directory();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace json_metadata_cache

namespace isolates {

// Writes a source's processed data in one piece under the key, wrapped as {"_cacheMeta": {"version": 2,
// "dataType", "timestamp"}, "_payload": data}, then removes the chunk-cache data set of the same key so that one
// key lives in one cache at a time. Data without any non-empty object or list is not written. Never throws.
QCoro::Task<void> _writeDataIncrementally(UnifiedChunkCache& chunkCache, json_metadata_cache::JsonMetadataCache& cache,
                                          const glaze::Clock& clock, const Logger& logger, QString key,
                                          nlohmann::ordered_json data, DataType type);

}  // namespace isolates
}  // namespace korvid
