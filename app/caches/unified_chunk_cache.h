#pragma once

#include "app/caches/data_type.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glaze {
class Clock;
}

namespace korvid {

class Logger;

// The description of one data set, stored as "metadata.json" in the key's directory (fields in this order).
struct ChunkMetadata {
    QString cacheKey;
    qint64 totalChunks = 0;
    qint64 totalItems = 0;
    QDateTime createdAt;    // local time
    QDateTime lastUpdated;  // local time
    QString dataVersion = QStringLiteral("1.0");
    nlohmann::ordered_json additionalInfo = nlohmann::ordered_json::object();

    // "status" of additionalInfo is "completed" (a verified, finished data set).
    bool isComplete() const;

    nlohmann::ordered_json toJson() const;
    // None when a field has the wrong JSON type (the whole metadata is then unreadable).
    static std::optional<ChunkMetadata> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ChunkMetadata&) const = default;
};

struct ChunkWriteResult {
    bool success = false;
    QString error;
    bool operator==(const ChunkWriteResult&) const = default;
};

struct ChunkReadResult {
    bool success = false;
    nlohmann::ordered_json chunk;  // a JSON object on success
    QString error;
    bool operator==(const ChunkReadResult&) const = default;
};

struct CacheStats {
    qint64 totalBytes = 0;                  // bytes of the data set's chunk files
    std::optional<QDateTime> lastModified;  // newest chunk file; none when no chunk file was found
    bool operator==(const CacheStats&) const = default;
};

// The gzip level of every chunk the cache stores, the fastest: a set of chunks is written while its records are taken
// up, and the stronger levels save little on record lists (their names and links repeat within a few hundred bytes).
inline constexpr int kChunkGzipLevel = 1;

// Large processed data sets (a source's guide, a streamed catalogue part) on disk as numbered gzip JSON chunks plus
// "metadata.json", one directory per key under <temporary>/CCache/unified_chunks.
//
// Every operation is a coroutine that does its file work on a background thread and logs on the calling thread,
// so the GUI thread and workers may both call it; an instance belongs to one thread (its Logger's). The files are
// shared by the whole process: each key's metadata changes are serialised by a process-wide per-key lock, and a
// key has at most one live write session (the newest begun; older sessions are refused).
class UnifiedChunkCache {
public:
    // Visits one chunk; awaited before the next chunk is read. An exception it throws reaches forEachChunk's caller.
    using ChunkVisitor = std::function<QCoro::Task<void>(nlohmann::ordered_json chunk, int index)>;
    // Visits one chunk's JSON text (inflated, not yet checked as JSON), for readers that decode it without building
    // its tree; awaited before the next chunk is read.
    using ChunkTextVisitor = std::function<QCoro::Task<void>(QByteArray text, int index)>;

    UnifiedChunkCache(const Logger& logger, const glaze::Clock& clock);
    ~UnifiedChunkCache();
    UnifiedChunkCache(const UnifiedChunkCache&) = delete;
    UnifiedChunkCache& operator=(const UnifiedChunkCache&) = delete;

    // Starts a session over the key (deleting its earlier data, finished or not): the new session id, or none.
    // The members of `info` go into the data set's additionalInfo and stay there once it is finished.
    QCoro::Task<std::optional<QString>> beginIncrementalWrite(
        QString key, DataType type, nlohmann::ordered_json info = nlohmann::ordered_json::object());
    QCoro::Task<bool> writeIncrementalChunk(QString key, nlohmann::ordered_json chunk, int chunkIndex, qint64 itemCount,
                                            QString sessionId);
    // The same with the chunk's JSON text (one object): for writers that never build the chunk's tree.
    QCoro::Task<bool> writeIncrementalChunkText(QString key, std::string text, int chunkIndex, qint64 itemCount,
                                                QString sessionId);
    // The same with the chunk's text already compressed (at kChunkGzipLevel): gzip members that, one after another,
    // hold one JSON object. They are written in turn, never joined in memory.
    QCoro::Task<bool> writeIncrementalChunkGzip(QString key, QList<QByteArray> members, int chunkIndex,
                                                qint64 itemCount, QString sessionId);
    // True when finalized and verified; a set that fails verification is marked status "incomplete".
    QCoro::Task<bool> finalizeIncrementalWrite(QString key, QString sessionId);
    QCoro::Task<void> abortIncrementalWrite(QString key, QString sessionId);

    QCoro::Task<bool> verifyChunkCompleteness(QString key);
    // Reads chunks 0..totalChunks-1 in order, skipping unreadable ones; true when any chunk reached the visitor.
    QCoro::Task<bool> forEachChunk(QString key, ChunkVisitor visitor);
    // Like forEachChunk, with each readable chunk's text: a chunk's tree can be far larger than its text.
    QCoro::Task<bool> forEachChunkText(QString key, ChunkTextVisitor visitor);
    // Deletes chunk files numbered above lastIndexToKeep (all data when it is negative).
    QCoro::Task<void> trimChunksAfter(QString key, int lastIndexToKeep);

    QCoro::Task<bool> hasChunkedData(QString key);
    QCoro::Task<std::optional<ChunkMetadata>> getMetadata(QString key);
    QCoro::Task<std::optional<CacheStats>> getCacheStats(QString key);
    QCoro::Task<bool> deleteChunkedData(QString key);
    // Puts the finished data set of replacementKey in place of key's in one step, so that key holds a whole set at
    // every moment (the old one until the step, the new one after it); replacementKey is empty afterwards. False,
    // with both sets as they were, when replacementKey holds no finished set or the step fails.
    QCoro::Task<bool> replaceChunkedData(QString key, QString replacementKey);

    // "<sanitised key>_<first 8 hex digits of MD5(key)>"; the directory of the key inside the base directory.
    static QString directoryNameForKey(const QString& key);
    // <temporary>/CCache/unified_chunks, made on first use; none when it cannot be made.
    std::optional<QString> baseDirectory();

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;  // shared so that a job still running can tell whether the cache is gone
};

}  // namespace korvid
