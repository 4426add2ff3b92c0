#include "app/caches/unified_chunk_cache.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_directories.h"
#include "app/caches/gzip.h"
#include "app/caches/key_lock.h"
#include "app/caches/safe_file_name.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/json.h"
#include "glaze/clock.h"
#include "glaze/compute.h"
#include "glaze/directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace korvid {

namespace {

using json = nlohmann::ordered_json;

const QString kPrefix = QStringLiteral("UnifiedChunkCache: ");

// Lines made on a background thread, logged afterwards on the calling thread (a Logger belongs to one thread).
using Journal = QStringList;

template <typename T>
struct Outcome {
    T value{};
    Journal journal;
};

QString chunkName(const QString& key, int index)
{
    return QStringLiteral("%1_chunk%2").arg(key).arg(index);
}

// The candidates of chunk N, compressed form first: the first that exists is read, the first is written.
QStringList chunkFileCandidates(const QString& dir, int index)
{
    const QString stem = QDir(dir).filePath(QStringLiteral("chunk_%1.json").arg(index));
    return {stem + QStringLiteral(".gz"), stem};
}

std::optional<QString> locateChunkFile(const QString& dir, int index)
{
    for (const QString& candidate : chunkFileCandidates(dir, index)) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString metadataPath(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("metadata.json"));
}

QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// Parses JSON text that must be an object; none with the reason otherwise.
std::optional<json> parseObject(const QByteArray& bytes, QString& error)
{
    // The JSON parser rejects invalid UTF-8 itself, which makes the decoding strict.
    json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        error = QStringLiteral("top level is not a JSON object");
        return std::nullopt;
    }
    return parsed;
}

std::optional<ChunkMetadata> readMetadata(const QString& dir, const QString& key, Journal& journal)
{
    const QString path = metadataPath(dir);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    if (auto bytes = readWholeFile(path, &error)) {
        if (auto parsed = parseObject(*bytes, error)) {
            if (auto metadata = ChunkMetadata::fromJson(*parsed))
                return metadata;
            error = QStringLiteral("a field has the wrong type");
        }
    }
    journal << kPrefix + QStringLiteral("Error reading metadata for %1: %2").arg(key, error);
    return std::nullopt;
}

bool writeMetadata(const QString& dir, const ChunkMetadata& metadata, Journal& journal)
{
    const std::string text = metadata.toJson().dump();
    if (auto error = replaceFileAtomically(metadataPath(dir), QByteArrayView(text.data(), qsizetype(text.size())))) {
        journal << kPrefix + QStringLiteral("Error writing metadata for %1: %2").arg(metadata.cacheKey, *error);
        return false;
    }
    return true;
}

// A chunk file's JSON text, inflated when compressed.
struct ChunkText {
    std::optional<QByteArray> text;
    QString error;  // when there is no text
};

ChunkText readChunkText(const QString& dir, const QString& key, int index)
{
    const auto path = locateChunkFile(dir, index);
    if (!path)
        return {std::nullopt, QStringLiteral("Chunk file not found on disk: ") + chunkName(key, index)};
    QString error;
    if (auto bytes = readWholeFile(*path, &error)) {
        if (!isGzip(*bytes))
            return {std::move(bytes), {}};
        if (auto inflated = gzipDecompress(*bytes, kDefaultGzipOutputCap, &error))
            return {std::move(inflated), {}};
    }
    return {std::nullopt, QStringLiteral("Error reading chunk %1: %2").arg(chunkName(key, index), error)};
}

ChunkReadResult readChunk(const QString& dir, const QString& key, int index)
{
    ChunkText read = readChunkText(dir, key, index);
    if (!read.text)
        return {false, {}, read.error};
    QString error;
    if (auto object = parseObject(*read.text, error))
        return {true, std::move(*object), {}};
    return {false, {}, QStringLiteral("Error reading chunk %1: %2").arg(chunkName(key, index), error)};
}

struct ChunkCheck {
    QString error;  // empty when the chunk reads as a JSON object
    bool empty = false;
};

// What verification asks of a chunk file: readable, a JSON object, not empty. The same tests as reading it,
// without its tree.
ChunkCheck checkChunk(simdjson::dom::parser& parser, const QString& dir, const QString& key, int index)
{
    ChunkText read = readChunkText(dir, key, index);
    if (!read.text)
        return {read.error};
    // The parser reads a little past the text's end, and rejects invalid UTF-8 itself, as when the chunk is read.
    // Verifying reads every chunk of a set just written: this parser does it several times faster than building or
    // following the JSON library's tree, so finishing a set does not take as long as writing it.
    QByteArray& text = *read.text;
    const auto size = static_cast<std::size_t>(text.size());
    text.reserve(text.size() + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
    simdjson::dom::element document;
    if (parser.parse(text.constData(), size, false).get(document) != simdjson::SUCCESS)
        return {QStringLiteral("Error reading chunk %1: not valid JSON").arg(chunkName(key, index))};
    simdjson::dom::object object;
    if (document.get(object) != simdjson::SUCCESS)
        return {QStringLiteral("Error reading chunk %1: top level is not a JSON object").arg(chunkName(key, index))};
    return {{}, object.size() == 0};
}

// A chunk file's bytes as written (size and CRC-32): a set finished in the session that wrote it compares each file
// with its digest instead of inflating and parsing it again, which guards against a file written short or damaged
// on disk just the same at a small part of the cost.
struct ChunkDigest {
    qint64 size = 0;
    quint32 crc = 0;
};

// The digest of what came before with the bytes after it.
void extend(ChunkDigest& digest, QByteArrayView bytes)
{
    uLong crc = digest.crc;  // zlib's CRC-32 starts at 0
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    // zlib takes lengths as 32-bit numbers.
    for (qsizetype at = 0; at < bytes.size();) {
        const auto length = static_cast<uInt>(std::min<qsizetype>(bytes.size() - at, 1 << 30));
        crc = crc32(crc, data + at, length);
        at += length;
    }
    digest.size += bytes.size();
    digest.crc = static_cast<quint32>(crc);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// True when the text opens an object with something in it. A writer's text is valid JSON by its own tests; an
// empty object still fails verification, so its chunk gets no digest and is checked in full.
bool opensAFilledObject(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at == text.size() || text[at] != '{')
        return false;
    ++at;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at < text.size() && text[at] != '}';
}

// True when the file holds exactly the bytes of the digest. Read a block at a time into the same memory: a chunk
// runs to megabytes, and fresh memory for all of it costs more than reading it.
bool matchesDigest(const QString& path, const ChunkDigest& digest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != digest.size)
        return false;
    constexpr qsizetype kBlock = 256 * 1024;
    QByteArray block(kBlock, Qt::Uninitialized);
    ChunkDigest read;
    for (;;) {
        const qint64 got = file.read(block.data(), kBlock);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        extend(read, QByteArrayView(block.constData(), got));
    }
    return read.size == digest.size && read.crc == digest.crc;
}

using SessionDigests = QHash<int, ChunkDigest>;

// The gzip members are written one after another, without joining them in memory first.
ChunkWriteResult writeChunk(const QString& dir, const QString& key, int index, const QList<QByteArray>& members,
                            Journal& journal)
{
    const QStringList candidates = chunkFileCandidates(dir, index);
    const QList<QByteArrayView> pieces(members.cbegin(), members.cend());
    if (auto error = replaceFileAtomically(candidates.front(), pieces)) {
        journal << kPrefix + QStringLiteral("Error writing chunk file for %1: %2").arg(chunkName(key, index), *error);
        return {false, *error};
    }
    for (qsizetype i = 1; i < candidates.size(); ++i)
        QFile::remove(candidates[i]);
    return {true, {}};
}

// `digests` holds the chunks written by this session whose files need only match them; the others are read in full.
bool verify(const QString& dir, const QString& key, Journal& journal, const SessionDigests& digests = {})
{
    const auto metadata = readMetadata(dir, key, journal);
    if (!metadata) {
        journal << kPrefix + QStringLiteral("No metadata found for %1 during verification").arg(key);
        return false;
    }
    simdjson::dom::parser parser;
    for (int index = 0; index < metadata->totalChunks; ++index) {
        const auto path = locateChunkFile(dir, index);
        if (!path) {
            journal << kPrefix + QStringLiteral("Missing chunk %1 for %2 during verification").arg(index).arg(key);
            return false;
        }
        const auto digest = digests.constFind(index);
        if (digest != digests.cend() && *path == chunkFileCandidates(dir, index).front() &&
            matchesDigest(*path, *digest))
            continue;
        const ChunkCheck chunk = checkChunk(parser, dir, key, index);
        if (!chunk.error.isEmpty()) {
            journal << kPrefix + QStringLiteral("Corrupted chunk %1 for %2 during verification: %3")
                                     .arg(index)
                                     .arg(key, chunk.error);
            return false;
        }
        if (chunk.empty) {
            journal << kPrefix + QStringLiteral("Empty chunk %1 for %2 during verification").arg(index).arg(key);
            return false;
        }
    }
    journal << kPrefix + QStringLiteral("Verification passed for %1 - all %2 chunks are present and readable")
                             .arg(key)
                             .arg(metadata->totalChunks);
    return true;
}

bool deleteData(const QString& dir, const QString& key, Journal& journal)
{
    QDir keyDir(dir);
    if (keyDir.exists() && !keyDir.removeRecursively()) {
        journal << kPrefix + QStringLiteral("Error deleting chunked data for %1: %2")
                                 .arg(key, QStringLiteral("cannot remove ") + dir);
        return false;
    }
    journal << kPrefix + QStringLiteral("Deleted chunked data for ") + key;
    return true;
}

// Puts directory `from` at `to` in one rename; what stood at `to` ends up at `from`.
bool exchangeDirectories(const QString& from, const QString& to, Journal& journal)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!QFileInfo::exists(to)) {
        if (::rename(source.constData(), target.constData()) == 0)
            return true;
    } else if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        return true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system without exchange: the old set steps aside for a moment and comes back if the move fails.
        const QByteArray aside = target + ".replaced";
        QDir(QFile::decodeName(aside)).removeRecursively();
        if (::rename(target.constData(), aside.constData()) == 0) {
            if (::rename(source.constData(), target.constData()) == 0) {
                if (::rename(aside.constData(), source.constData()) != 0)
                    QDir(QFile::decodeName(aside)).removeRecursively();
                return true;
            }
            const int error = errno;
            ::rename(aside.constData(), target.constData());
            errno = error;
        }
    }
    journal << kPrefix + QStringLiteral("Error moving %1 to %2: %3")
                             .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QString sessionIdOf(const ChunkMetadata& metadata)
{
    const auto it = metadata.additionalInfo.find("sessionId");
    return it != metadata.additionalInfo.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                  : QString();
}

// A chunk of a session written (or not), with the digest of its file when verification may use it.
struct StoredChunk {
    bool written = false;
    std::optional<ChunkDigest> digest;
};

// Writes one chunk's gzip members (`filled`: its JSON text opens an object that is not empty) as chunk chunkIndex of
// the session's set and counts it in the metadata.
Outcome<StoredChunk> storeEncodedChunk(const QString& dir, const QString& key,
                                       const std::optional<QList<QByteArray>>& encoded, bool filled, int chunkIndex,
                                       qint64 itemCount, const QString& sessionId, qint64 nowMs)
{
    Outcome<StoredChunk> out;
    KeyLock lock(dir);
    auto metadata = readMetadata(dir, key, out.journal);
    if (!metadata || sessionIdOf(*metadata) != sessionId) {
        out.journal << kPrefix + QStringLiteral("Invalid session %1 for %2").arg(sessionId, key);
        return out;
    }
    const ChunkWriteResult written = encoded ? writeChunk(dir, key, chunkIndex, *encoded, out.journal)
                                             : ChunkWriteResult{false, QStringLiteral("gzip failed")};
    if (!written.success) {
        out.journal << kPrefix + QStringLiteral("Failed to write incremental chunk %1 for %2: %3")
                                     .arg(chunkIndex)
                                     .arg(key, written.error);
        return out;
    }
    metadata->totalChunks = std::max<qint64>(metadata->totalChunks, chunkIndex + 1);
    metadata->totalItems += itemCount;
    metadata->lastUpdated = fromMs(nowMs);
    // Chunks of one session may be written side by side: the highest index written is kept.
    const auto last = metadata->additionalInfo.find("lastChunkIndex");
    const bool higher =
        last == metadata->additionalInfo.end() || !last->is_number_integer() || last->get<qint64>() < chunkIndex;
    if (higher)
        metadata->additionalInfo["lastChunkIndex"] = chunkIndex;
    if (!writeMetadata(dir, *metadata, out.journal))
        return out;
    out.journal
        << kPrefix +
               QStringLiteral("Wrote incremental chunk %1 for %2 (%3 items)").arg(chunkIndex).arg(key).arg(itemCount);
    out.value.written = true;
    if (filled) {
        ChunkDigest& digest = out.value.digest.emplace();
        for (const QByteArray& member : *encoded)
            extend(digest, member);
    }
    return out;
}

// Writes one chunk's JSON text. Compressing happens before the lock: only the file replacement is serialised.
Outcome<StoredChunk> storeChunk(const QString& dir, const QString& key, std::string_view text, int chunkIndex,
                                qint64 itemCount, const QString& sessionId, qint64 nowMs)
{
    std::optional<QList<QByteArray>> members;
    if (auto gzip = gzipCompress(QByteArrayView(text.data(), qsizetype(text.size())), kChunkGzipLevel))
        members.emplace({std::move(*gzip)});
    return storeEncodedChunk(dir, key, members, opensAFilledObject(text), chunkIndex, itemCount, sessionId, nowMs);
}

// The first characters a gzip inflates to, enough to tell how its text opens.
std::string openingOf(const QByteArray& gzip)
{
    GzipInflater inflater;
    QByteArray out;
    inflater.feed(QByteArrayView(gzip).first(std::min<qsizetype>(gzip.size(), 256)), out);
    return out.left(64).toStdString();
}

}  // namespace

bool ChunkMetadata::isComplete() const
{
    const auto it = additionalInfo.find("status");
    return it != additionalInfo.end() && it->is_string() && it->get<std::string>() == "completed";
}

json ChunkMetadata::toJson() const
{
    json out = json::object();
    out["cacheKey"] = utf8(cacheKey);
    out["totalChunks"] = totalChunks;
    out["totalItems"] = totalItems;
    out["createdAt"] = createdAt.isValid() ? createdAt.toMSecsSinceEpoch() : 0;
    out["lastUpdated"] = lastUpdated.isValid() ? lastUpdated.toMSecsSinceEpoch() : 0;
    out["dataVersion"] = utf8(dataVersion);
    out["additionalInfo"] = additionalInfo;
    return out;
}

std::optional<ChunkMetadata> ChunkMetadata::fromJson(const json& in)
{
    if (!in.is_object())
        return std::nullopt;
    ChunkMetadata out;
    auto integer = [&in](const char* name, qint64& target) {
        const auto it = in.find(name);
        if (it == in.end())
            return true;
        if (!it->is_number_integer())
            return false;
        target = it->get<qint64>();
        return true;
    };
    auto text = [&in](const char* name, QString& target) {
        const auto it = in.find(name);
        if (it == in.end())
            return true;
        if (!it->is_string())
            return false;
        target = QString::fromStdString(it->get<std::string>());
        return true;
    };
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    if (!text("cacheKey", out.cacheKey) || !integer("totalChunks", out.totalChunks) ||
        !integer("totalItems", out.totalItems) || !integer("createdAt", createdMs) ||
        !integer("lastUpdated", updatedMs) || !text("dataVersion", out.dataVersion)) {
        return std::nullopt;
    }
    out.createdAt = fromMs(createdMs);
    out.lastUpdated = fromMs(updatedMs);
    if (const auto it = in.find("additionalInfo"); it != in.end()) {
        if (!it->is_object())
            return std::nullopt;
        out.additionalInfo = *it;
    }
    return out;
}

// One chunk read on the pool: its content, or why it could not be read.
template <typename Chunk>
using ReadChunk = std::pair<std::optional<Chunk>, QString>;

struct UnifiedChunkCache::Impl : std::enable_shared_from_this<Impl> {
    Impl(const Logger& log, const glaze::Clock& time) : logger(log), clock(time) {}

    const Logger& logger;
    const glaze::Clock& clock;
    std::optional<QString> base;             // remembered once made
    QHash<QString, QString> directoryNames;  // key -> directory name; names never change
    QHash<QString, SessionDigests> digests;  // session id -> its chunks written through this cache

    // Keeps the digest of a chunk just written, or forgets the chunk's earlier one when there is none.
    void noteChunk(const QString& sessionId, int index, const StoredChunk& stored)
    {
        if (stored.written && stored.digest) {
            digests[sessionId].insert(index, *stored.digest);
        } else if (const auto it = digests.find(sessionId); it != digests.end()) {
            it->remove(index);
        }
    }

    // Reads chunks 0..totalChunks-1 in order on the pool, skipping (and logging) unreadable ones; each readable
    // chunk is awaited in the visitor before the next is read. True when any chunk reached the visitor.
    template <typename Chunk>
    QCoro::Task<bool> visitChunks(UnifiedChunkCache& cache, QString key,
                                  std::function<ReadChunk<Chunk>(const QString& dir, int index)> read,
                                  std::function<QCoro::Task<void>(Chunk, int)> visitor)
    {
        const auto dir = keyDirectory(key, cache);
        if (!dir)
            co_return false;
        // The cache may go while a read runs (its window closed): nothing of it is touched after that.
        const std::weak_ptr<Impl> owner = weak_from_this();
        const auto metadata = co_await cache.getMetadata(key);
        if (owner.expired() || !metadata || metadata->totalChunks <= 0)
            co_return false;
        bool visited = false;
        for (int index = 0; index < metadata->totalChunks; ++index) {
            auto job = [&read, dir = *dir, index] {
                return read(dir, index);
            };
            auto [chunk, error] = co_await glaze::compute(std::move(job));
            if (owner.expired())
                co_return visited;
            if (!chunk) {
                const QString why = error.isEmpty() ? QStringLiteral("unknown") : error;
                logger.logI(kPrefix +
                            QStringLiteral("Skipping chunk %1 due to read error: %2").arg(chunkName(key, index), why));
                continue;
            }
            visited = true;
            co_await visitor(std::move(*chunk), index);
            if (owner.expired())
                co_return visited;
        }
        co_return visited;
    }

    void log(const Journal& journal) const
    {
        for (const QString& line : journal)
            logger.logI(line);
    }

    // The key's directory path, or none when the base directory cannot be made.
    std::optional<QString> keyDirectory(const QString& key, UnifiedChunkCache& owner)
    {
        const auto baseDir = owner.baseDirectory();
        if (!baseDir)
            return std::nullopt;
        auto it = directoryNames.constFind(key);
        if (it == directoryNames.cend())
            it = directoryNames.insert(key, directoryNameForKey(key));
        return QDir(*baseDir).filePath(*it);
    }
};

namespace {

const Journal& journalOf(const Journal& journal)
{
    return journal;
}

template <typename T>
const Journal& journalOf(const Outcome<T>& outcome)
{
    return outcome.journal;
}

// Runs a file job on the pool and logs its journal on the calling thread, unless the cache went meanwhile (its
// window closed): the job still finishes and its result still reaches the caller, which checks its own owner.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job>> runJob(std::weak_ptr<const UnifiedChunkCache::Impl> owner, Job job)
{
    auto result = co_await glaze::compute(std::move(job));
    if (const auto impl = owner.lock())
        impl->log(journalOf(result));
    co_return result;
}

}  // namespace

UnifiedChunkCache::UnifiedChunkCache(const Logger& logger, const glaze::Clock& clock)
    : _impl(std::make_shared<Impl>(logger, clock))
{
}

UnifiedChunkCache::~UnifiedChunkCache() = default;

QString UnifiedChunkCache::directoryNameForKey(const QString& key)
{
    const QString digest = md5Hex(key).left(8);
    const QString sanitised = sanitiseFileNamePart(key, 80);
    return (sanitised.isEmpty() ? digest : sanitised) + u'_' + digest;
}

std::optional<QString> UnifiedChunkCache::baseDirectory()
{
    if (_impl->base)
        return _impl->base;
    QString error;
    bool created = false;
    _impl->base = ccacheSubdirectory(QStringLiteral("unified_chunks"), &error, &created);
    if (!_impl->base) {
        _impl->logger.logI(kPrefix + QStringLiteral("Cannot create base directory: ") + error);
    } else if (created) {
        _impl->logger.logI(QStringLiteral("📁 UnifiedChunkCache: Created base directory ") + *_impl->base);
    }
    return _impl->base;
}

QCoro::Task<std::optional<QString>> UnifiedChunkCache::beginIncrementalWrite(QString key, DataType type,
                                                                             nlohmann::ordered_json info)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return std::nullopt;
    // A new random id per session: a writer still holding an older session's id is refused from now on.
    const QString sessionId = key + QStringLiteral("_session_") + QUuid::createUuid().toString(QUuid::Id128);
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, type, sessionId, nowMs, info = std::move(info)] {
        Outcome<bool> out;
        KeyLock lock(dir);
        if (readMetadata(dir, key, out.journal)) {
            out.journal << kPrefix + QStringLiteral("Overwriting existing cache for ") + key;
        }
        // Whatever an earlier session left (finished or not, readable or not) is discarded, never continued.
        if (!deleteData(dir, key, out.journal))
            return out;
        const bool created = !QFileInfo::exists(dir);
        if (!glaze::StandardDirectories::ensurePrivateDirectory(dir)) {
            out.journal
                << kPrefix + QStringLiteral("Error starting incremental write for %1: cannot create %2").arg(key, dir);
            return out;
        }
        if (created)
            out.journal << QStringLiteral("📁 UnifiedChunkCache: Created directory for %1 at %2").arg(key, dir);
        ChunkMetadata metadata;
        metadata.cacheKey = key;
        metadata.createdAt = fromMs(nowMs);
        metadata.lastUpdated = fromMs(nowMs);
        metadata.dataVersion = QStringLiteral("2.0");
        metadata.additionalInfo =
            json{{"sessionId", utf8(sessionId)}, {"dataType", utf8(dataTypeName(type))}, {"status", "in_progress"}};
        if (info.is_object())
            for (const auto& [name, value] : info.items())
                if (!metadata.additionalInfo.contains(name))
                    metadata.additionalInfo[name] = value;
        out.value = writeMetadata(dir, metadata, out.journal);
        if (out.value)
            out.journal << kPrefix + QStringLiteral("Started incremental write session %1 for %2").arg(sessionId, key);
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    if (!outcome.value)
        co_return std::nullopt;
    co_return sessionId;
}

QCoro::Task<bool> UnifiedChunkCache::writeIncrementalChunk(QString key, json chunk, int chunkIndex, qint64 itemCount,
                                                           QString sessionId)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir || chunkIndex < 0)
        co_return false;
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, chunk = std::move(chunk), chunkIndex, itemCount, sessionId, nowMs] {
        return storeChunk(dir, key, chunk.dump(), chunkIndex, itemCount, sessionId, nowMs);
    };
    const std::weak_ptr<Impl> owner = _impl;
    auto outcome = co_await runJob(_impl, std::move(job));
    if (const auto impl = owner.lock())
        impl->noteChunk(sessionId, chunkIndex, outcome.value);
    co_return outcome.value.written;
}

QCoro::Task<bool> UnifiedChunkCache::writeIncrementalChunkText(QString key, std::string text, int chunkIndex,
                                                               qint64 itemCount, QString sessionId)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir || chunkIndex < 0)
        co_return false;
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, text = std::move(text), chunkIndex, itemCount, sessionId, nowMs] {
        return storeChunk(dir, key, text, chunkIndex, itemCount, sessionId, nowMs);
    };
    const std::weak_ptr<Impl> owner = _impl;
    auto outcome = co_await runJob(_impl, std::move(job));
    if (const auto impl = owner.lock())
        impl->noteChunk(sessionId, chunkIndex, outcome.value);
    co_return outcome.value.written;
}

QCoro::Task<bool> UnifiedChunkCache::writeIncrementalChunkGzip(QString key, QList<QByteArray> members, int chunkIndex,
                                                               qint64 itemCount, QString sessionId)
{
    const auto dir = _impl->keyDirectory(key, *this);
    const bool gzip = !members.isEmpty() && std::all_of(members.cbegin(), members.cend(), &isGzip);
    if (!dir || chunkIndex < 0 || !gzip)
        co_return false;
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, members = std::move(members), chunkIndex, itemCount, sessionId, nowMs] {
        return storeEncodedChunk(dir, key, members, opensAFilledObject(openingOf(members.front())), chunkIndex,
                                 itemCount, sessionId, nowMs);
    };
    const std::weak_ptr<Impl> owner = _impl;
    auto outcome = co_await runJob(_impl, std::move(job));
    if (const auto impl = owner.lock())
        impl->noteChunk(sessionId, chunkIndex, outcome.value);
    co_return outcome.value.written;
}

QCoro::Task<bool> UnifiedChunkCache::finalizeIncrementalWrite(QString key, QString sessionId)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return false;
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, sessionId, nowMs, digests = _impl->digests.take(sessionId)] {
        Outcome<bool> out;
        KeyLock lock(dir);
        auto metadata = readMetadata(dir, key, out.journal);
        if (!metadata || sessionIdOf(*metadata) != sessionId) {
            out.journal << kPrefix + QStringLiteral("Invalid session %1 for finalize %2").arg(sessionId, key);
            return out;
        }
        const bool verified = verify(dir, key, out.journal, digests);
        metadata->lastUpdated = fromMs(nowMs);
        // A set that fails verification is not "completed": readers that need the whole set can tell.
        metadata->additionalInfo["status"] = verified ? "completed" : "incomplete";
        metadata->additionalInfo["finalizedAt"] = nowMs;
        metadata->additionalInfo.erase("sessionId");
        if (!writeMetadata(dir, *metadata, out.journal))
            return out;
        if (verified) {
            out.journal << kPrefix + QStringLiteral("Finalized incremental write for %1 (%2 chunks, %3 items)")
                                         .arg(key)
                                         .arg(metadata->totalChunks)
                                         .arg(metadata->totalItems);
        } else {
            out.journal << kPrefix + QStringLiteral("Chunk completeness verification failed for ") + key;
        }
        out.value = verified;
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return outcome.value;
}

QCoro::Task<void> UnifiedChunkCache::abortIncrementalWrite(QString key, QString sessionId)
{
    _impl->digests.remove(sessionId);
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return;
    auto job = [dir = *dir, key, sessionId] {
        Journal out;
        KeyLock lock(dir);
        const auto metadata = readMetadata(dir, key, out);
        if (!metadata || sessionIdOf(*metadata) != sessionId) {
            out << kPrefix + QStringLiteral("Invalid session %1 for abort %2").arg(sessionId, key);
        } else if (deleteData(dir, key, out)) {
            out << kPrefix + QStringLiteral("Aborted incremental write session %1 for %2").arg(sessionId, key);
        }
        return out;
    };
    auto journal = co_await runJob(_impl, std::move(job));
}

QCoro::Task<bool> UnifiedChunkCache::verifyChunkCompleteness(QString key)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return false;
    auto job = [dir = *dir, key] {
        Outcome<bool> out;
        out.value = verify(dir, key, out.journal);
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return outcome.value;
}

QCoro::Task<bool> UnifiedChunkCache::forEachChunk(QString key, ChunkVisitor visitor)
{
    auto read = [key](const QString& dir, int index) -> ReadChunk<nlohmann::ordered_json> {
        ChunkReadResult chunk = readChunk(dir, key, index);
        if (!chunk.success)
            return {std::nullopt, std::move(chunk.error)};
        return {std::move(chunk.chunk), {}};
    };
    return _impl->visitChunks<nlohmann::ordered_json>(*this, std::move(key), std::move(read), std::move(visitor));
}

QCoro::Task<bool> UnifiedChunkCache::forEachChunkText(QString key, ChunkTextVisitor visitor)
{
    auto read = [key](const QString& dir, int index) -> ReadChunk<QByteArray> {
        ChunkText chunk = readChunkText(dir, key, index);
        return {std::move(chunk.text), std::move(chunk.error)};
    };
    return _impl->visitChunks<QByteArray>(*this, std::move(key), std::move(read), std::move(visitor));
}

QCoro::Task<void> UnifiedChunkCache::trimChunksAfter(QString key, int lastIndexToKeep)
{
    if (lastIndexToKeep < 0) {
        co_await deleteChunkedData(key);
        co_return;
    }
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return;
    const qint64 nowMs = _impl->clock.nowMs();
    auto job = [dir = *dir, key, lastIndexToKeep, nowMs] {
        Journal out;
        KeyLock lock(dir);
        const QDir keyDir(dir);
        if (!keyDir.exists())
            return out;
        static const QRegularExpression chunkFile(QStringLiteral("^chunk_(\\d+)\\.(json|json\\.gz)$"));
        for (const QString& name : keyDir.entryList(QDir::Files)) {
            const auto match = chunkFile.match(name);
            if (match.hasMatch() && match.captured(1).toLongLong() > lastIndexToKeep)
                QFile::remove(keyDir.filePath(name));
        }
        auto metadata = readMetadata(dir, key, out);
        if (metadata && metadata->totalChunks > lastIndexToKeep + 1) {
            metadata->totalChunks = lastIndexToKeep + 1;
            metadata->lastUpdated = fromMs(nowMs);
            if (!writeMetadata(dir, *metadata, out)) {
                out << kPrefix + QStringLiteral("Error trimming chunks for %1: %2")
                                     .arg(key, QStringLiteral("metadata not written"));
            }
        }
        return out;
    };
    auto journal = co_await runJob(_impl, std::move(job));
}

QCoro::Task<bool> UnifiedChunkCache::hasChunkedData(QString key)
{
    co_return (co_await getMetadata(key)).has_value();
}

QCoro::Task<std::optional<ChunkMetadata>> UnifiedChunkCache::getMetadata(QString key)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return std::nullopt;
    auto job = [dir = *dir, key] {
        Outcome<std::optional<ChunkMetadata>> out;
        out.value = readMetadata(dir, key, out.journal);
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return std::move(outcome.value);
}

QCoro::Task<std::optional<CacheStats>> UnifiedChunkCache::getCacheStats(QString key)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return std::nullopt;
    auto job = [dir = *dir, key] {
        Outcome<std::optional<CacheStats>> out;
        const auto metadata = readMetadata(dir, key, out.journal);
        if (!metadata)
            return out;
        CacheStats stats;
        for (int index = 0; index < metadata->totalChunks; ++index) {
            const auto path = locateChunkFile(dir, index);
            if (!path)
                continue;
            const QFileInfo info(*path);
            if (!info.exists()) {
                out.journal << kPrefix + QStringLiteral("Error checking chunk %1 for stats: %2")
                                             .arg(index)
                                             .arg(QStringLiteral("file vanished"));
                continue;
            }
            stats.totalBytes += info.size();
            const QDateTime modified = info.lastModified();
            if (!stats.lastModified || modified > *stats.lastModified)
                stats.lastModified = modified;
        }
        out.value = stats;
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return std::move(outcome.value);
}

QCoro::Task<bool> UnifiedChunkCache::replaceChunkedData(QString key, QString replacementKey)
{
    const auto dir = _impl->keyDirectory(key, *this);
    const auto from = _impl->keyDirectory(replacementKey, *this);
    if (!dir || !from || *dir == *from)
        co_return false;
    auto job = [dir = *dir, from = *from, key, replacementKey] {
        Outcome<bool> out;
        // Always locked in the same order, so two replacements never wait on each other.
        KeyLock first(std::min(dir, from));
        KeyLock second(std::max(dir, from));
        auto metadata = readMetadata(from, replacementKey, out.journal);
        if (!metadata || !metadata->isComplete()) {
            out.journal
                << kPrefix + QStringLiteral("Not replacing %1: %2 holds no finished data set").arg(key, replacementKey);
            return out;
        }
        if (!exchangeDirectories(from, dir, out.journal))
            return out;
        metadata->cacheKey = key;
        writeMetadata(dir, *metadata, out.journal);  // only the recorded name: the set is whole either way
        deleteData(from, replacementKey, out.journal);
        out.journal << kPrefix + QStringLiteral("Replaced %1 with the data set of %2").arg(key, replacementKey);
        out.value = true;
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return outcome.value;
}

QCoro::Task<bool> UnifiedChunkCache::deleteChunkedData(QString key)
{
    const auto dir = _impl->keyDirectory(key, *this);
    if (!dir)
        co_return false;
    auto job = [dir = *dir, key] {
        Outcome<bool> out;
        KeyLock lock(dir);
        out.value = deleteData(dir, key, out.journal);
        return out;
    };
    auto outcome = co_await runJob(_impl, std::move(job));
    co_return outcome.value;
}

}  // namespace korvid
