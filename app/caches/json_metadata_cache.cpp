/*
 * Keeps JSON objects as gzip files, one per key, and wraps a source's processed data in an
 * envelope before storing it. Each read, write or removal works out the directory and file stem
 * first, then passes a job to glaze::compute, which takes the entry's KeyLock and touches the
 * files. Jobs do not log: a read or write returns its messages as data, and the coroutine logs
 * them after the wait. _writeDataIncrementally builds on this, clearing the chunk cache's copy of
 * a key once the JSON write has succeeded.
 */
#include "app/caches/json_metadata_cache.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_directories.h"
#include "app/caches/gzip.h"
#include "app/caches/key_lock.h"
#include "app/caches/safe_file_name.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/compute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvid {

namespace {

using json = nlohmann::ordered_json;

// File names stay well under the 255-byte limit of Linux file systems with ".json.gz" added.
constexpr qsizetype kMaxStemBytes = 200;

// Binary kilobytes with one decimal: 1536 bytes give "1.5".
QString kb(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1);
}

// Percentage saved by compression: 250 bytes from 1000 give "75.0". An empty plain text gives
// "0.0" instead of dividing by zero, and a result larger than its input gives a negative figure.
QString savings(qint64 compressed, qint64 plain)
{
    const double saving =
        plain > 0 ? (1.0 - static_cast<double>(compressed) / static_cast<double>(plain)) * 100.0 : 0.0;
    return QString::number(saving, 'f', 1);
}

// What the write job hands back for logging: the finished success message when ok is true,
// otherwise just the reason, which the caller puts into its failure message.
struct Written {
    bool ok = false;
    QString line;
};

// What the read job hands back. A missing entry and a failed read both leave object empty; they
// differ in that a missing entry adds no lines, so an ordinary miss stays out of the log.
struct Read {
    std::optional<json> object;
    QStringList lines;
};

}  // namespace

namespace json_metadata_cache {

// A changed key is at most 80 sanitised characters, an underscore and 32 hex digits, 113 bytes in
// all, so it fits the limit. The digest is taken from the full key, which keeps apart keys that
// look alike once sanitised or cut. The length test counts UTF-8 bytes, not QString units, because
// file systems limit bytes.
std::optional<QString> fileStemForKey(const QString& key)
{
    if (key.contains(u'/'))
        return std::nullopt;
    const bool hasControl =
        std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    // A leading dot (".", "..") or an empty key would name a hidden file: those are mapped too.
    if (!hasControl && !key.isEmpty() && !key.startsWith(u'.') && key.toUtf8().size() <= kMaxStemBytes)
        return key;
    return sanitiseFileNamePart(key, 80) + u'_' + md5Hex(key);
}

// The logger is held by reference and must outlive the cache object. dir stays empty until the
// directory has been obtained once.
struct JsonMetadataCache::Impl {
    const Logger& logger;
    std::optional<QString> dir;
};

JsonMetadataCache::JsonMetadataCache(const Logger& logger) : _impl(std::make_unique<Impl>(Impl{logger, {}})) {}
JsonMetadataCache::~JsonMetadataCache() = default;

std::optional<QString> JsonMetadataCache::directory()
{
    // Only a success is remembered; after a failure the next call tries to make the directory
    // again.
    if (_impl->dir)
        return _impl->dir;
    QString error;
    bool created = false;
    _impl->dir = ccacheSubdirectory(QStringLiteral("metadata"), &error, &created);
    if (created && _impl->dir) {
        _impl->logger.logI(QStringLiteral("📁 Created JSON metadata cache directory: ") + *_impl->dir);
    }
    return _impl->dir;
}

QCoro::Task<bool> JsonMetadataCache::writeJsonMetadata(QString key, json object)
{
    const auto dir = directory();
    const auto stem = fileStemForKey(key);
    if (!dir || !stem) {
        _impl->logger.logI(QStringLiteral("❌ JSON Metadata WRITE FAILED for %1: %2")
                               .arg(key, dir ? QStringLiteral("key contains a path separator")
                                             : QStringLiteral("no cache directory")));
        co_return false;
    }
    const QString path = QDir(*dir).filePath(*stem + QStringLiteral(".json.gz"));
    // The job owns copies of the path and key and takes over the object, so the background thread
    // does not touch this cache object or its logger.
    auto job = [path, key, object = std::move(object)] {
        const std::string text = object.dump();
        // Serialising and compressing come before the lock, so others using this entry wait only
        // for the file replacement.
        const auto compressed = gzipCompress(QByteArrayView(text.data(), qsizetype(text.size())), 6);
        if (!compressed)
            return Written{false, QStringLiteral("gzip failed")};
        KeyLock lock(path);
        if (auto error = replaceFileAtomically(path, *compressed))
            return Written{false, *error};
        return Written{true, QStringLiteral("💾 JSON Metadata WRITE: %1 (%2 KB → %3 KB, %4% savings)")
                                 .arg(key, kb(qint64(text.size())), kb(compressed->size()),
                                      savings(compressed->size(), qint64(text.size())))};
    };
    const Written written = co_await glaze::compute(std::move(job));
    _impl->logger.logI(written.ok ? written.line
                                  : QStringLiteral("❌ JSON Metadata WRITE FAILED for %1: %2").arg(key, written.line));
    co_return written.ok;
}

// A miss, an unreadable file and unusable content all end as an empty result, so a caller can
// treat each as "fetch it again".
QCoro::Task<std::optional<json>> JsonMetadataCache::readJsonMetadata(QString key)
{
    const auto dir = directory();
    const auto stem = fileStemForKey(key);
    if (!dir || !stem)
        co_return std::nullopt;
    const QString base = QDir(*dir).filePath(*stem);
    auto job = [base, key] {
        Read out;
        const QString gzPath = base + QStringLiteral(".json.gz");
        const QString plainPath = base + QStringLiteral(".json");
        // The lock is named after the compressed path even if the plain file is the one read,
        // because writing and removing lock that same name. It is taken before the existence
        // checks so that no other holder can remove or replace the chosen file before it is read.
        KeyLock lock(gzPath);
        QString path;
        if (QFileInfo::exists(gzPath)) {
            path = gzPath;
        } else if (QFileInfo::exists(plainPath)) {
            path = plainPath;
            out.lines << QStringLiteral("⚠️ Reading uncompressed JSON (legacy): ") + key;
        } else {
            return out;
        }
        QString error;
        if (const auto raw = readWholeFile(path, &error)) {
            // The bytes decide, not the name: gzip when marked, plain text otherwise or when inflating fails.
            QByteArray bytes = *raw;
            // Bytes without the gzip mark skip inflation and give nullopt, so unmarked and
            // undecodable data share the else branch; the JSON parser then decides whether they
            // are usable.
            if (auto inflated = isGzip(bytes) ? gzipDecompress(bytes) : std::nullopt) {
                out.lines << QStringLiteral(
                                 "✅ JSON Metadata HIT: %1 (%2 KB compressed, %3 KB decompressed, %4% savings)")
                                 .arg(key, kb(raw->size()), kb(inflated->size()),
                                      savings(raw->size(), inflated->size()));
                // raw still holds the file's own bytes; only the working copy becomes the inflated
                // text.
                bytes = std::move(*inflated);
            } else {
                out.lines
                    << QStringLiteral("✅ JSON Metadata HIT: %1 (%2 KB, not compressed)").arg(key, kb(raw->size()));
            }
            // The final false turns parser exceptions off: malformed text comes back as a
            // discarded value, tested next.
            json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            if (parsed.is_discarded()) {
                error = QStringLiteral("not valid JSON text");
            } else if (!parsed.is_object()) {
                error = QStringLiteral("top level is not a JSON object");
            } else {
                // An array or a bare number is valid JSON but is refused above, so a returned
                // value is always an object.
                out.object = std::move(parsed);
                return out;
            }
        }
        // Reached when the file could not be read, with readWholeFile's error, or when its content
        // was refused, with the reason set above.
        out.lines << QStringLiteral("❌ JSON Metadata READ FAILED for %1: %2").arg(key, error);
        return out;
    };
    Read read = co_await glaze::compute(std::move(job));
    for (const QString& line : read.lines)
        _impl->logger.logI(line);
    co_return std::move(read.object);
}

QCoro::Task<bool> JsonMetadataCache::removeJsonMetadata(QString key)
{
    const auto dir = directory();
    const auto stem = fileStemForKey(key);
    if (!dir || !stem)
        co_return false;
    const QString base = QDir(*dir).filePath(*stem);
    auto job = [base] {
        const QString gzPath = base + QStringLiteral(".json.gz");
        KeyLock lock(gzPath);
        // Both removals run as separate statements: joined directly with ||, a successful first
        // one would skip the second, and a surviving plain file would be found by the next read.
        const bool compressed = QFile::remove(gzPath);
        const bool plain = QFile::remove(base + QStringLiteral(".json"));
        return compressed || plain;
    };
    co_return co_await glaze::compute(std::move(job));
}

}  // namespace json_metadata_cache

namespace isolates {

namespace {

// Data worth caching: at least one top-level value is a non-empty object or list.
bool hasMeaningfulContent(const json& data)
{
    // Looks one level deep: {"a": 1, "b": []} does not count, {"a": [1]} does, and so does {"a":
    // [null]}.
    return std::any_of(data.begin(), data.end(),
                       [](const json& value) { return (value.is_object() || value.is_array()) && !value.empty(); });
}

QString topLevelKeys(const json& data)
{
    QStringList keys;
    if (data.is_object()) {
        for (const auto& item : data.items())
            keys << QString::fromStdString(item.key());
    }
    return u'[' + keys.join(QStringLiteral(", ")) + u']';
}

}  // namespace

// Nothing is written or deleted when the data is refused, so an earlier entry under the key stays
// as it was.
QCoro::Task<void> _writeDataIncrementally(UnifiedChunkCache& chunkCache, json_metadata_cache::JsonMetadataCache& cache,
                                          const glaze::Clock& clock, const Logger& logger, QString key, json data,
                                          DataType type)
{
    logger.logD(
        QStringLiteral("💾💾💾 INCREMENTAL WRITE DEBUG: cacheKey=%1, dataType=DataType.%2, dataKeys=%3, dataSize=%4")
            .arg(key, dataTypeName(type), topLevelKeys(data))
            .arg(data.dump().size()));
    // The key's prefix outranks the caller's type: "processed-epg-fixed-x" is labelled epg
    // whatever was passed. The debug message above shows the type as passed.
    const DataType payloadType = key.startsWith(QStringLiteral("processed-epg-")) ? DataType::epg : type;
    bool empty = !data.is_object() || data.empty();
    if (empty) {
        logger.logI(QStringLiteral("❌ Cache write aborted: normalized data is empty for ") + key);
    } else if (!hasMeaningfulContent(data)) {
        logger.logI(QStringLiteral("❌ Cache write aborted: normalized data has no meaningful content for ") + key);
        empty = true;
    }
    if (empty) {
        logger.logI(QStringLiteral("⚠️ Skipping cache write for %1 - prepared payload is empty").arg(key));
        co_return;
    }
    json envelope = json::object();
    // A braced list of pairs that each begin with a string becomes a JSON object here, not an
    // array. Since ordered_json keeps insertion order, _cacheMeta precedes _payload in the file.
    envelope["_cacheMeta"] =
        json{{"version", 2}, {"dataType", dataTypeName(payloadType).toStdString()}, {"timestamp", clock.nowMs()}};
    envelope["_payload"] = std::move(data);
    // A failed write returns before the clean-up, so the chunk cache's data for this key is not
    // given up without a replacement.
    if (!co_await cache.writeJsonMetadata(key, std::move(envelope)))
        co_return;
    logger.logI(QStringLiteral("✅ Wrote to JSON cache: ") + key);
    if (co_await chunkCache.hasChunkedData(key)) {
        // A failed deletion is only logged: the new JSON entry is already in place and stays.
        if (co_await chunkCache.deleteChunkedData(key)) {
            logger.logI(QStringLiteral("🧹 Cleaned up old binary cache for: ") + key);
        } else {
            logger.logI(QStringLiteral("⚠️ Failed to clean up old binary cache for %1: %2")
                            .arg(key, QStringLiteral("deletion failed")));
        }
    }
}

}  // namespace isolates
}  // namespace korvid
