#include "app/caches/file_cache_manager.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_directories.h"
#include "app/caches/cache_error.h"
#include "app/caches/gzip.h"
#include "app/caches/http_fetch.h"
#include "app/caches/key_lock.h"
#include "app/caches/safe_file_name.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"

#include <QNetworkAccessManager>
#include "glaze/clock.h"
#include "glaze/compute.h"
#include "glaze/directories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>

namespace korvid {

namespace {

using json = nlohmann::ordered_json;

constexpr qint64 kDefaultValiditySeconds = 7 * 24 * 3600;
constexpr int kCleanUpDelayMs = 10'000;

// How the index names an address: addresses carry account names and passwords, so only their digest is kept.
const QString kDigestPrefix = QStringLiteral("sha256:");

QString indexKey(const QString& address)
{
    if (address.startsWith(kDigestPrefix))
        return address;  // already a digest (an index entry of an earlier run)
    return kDigestPrefix +
           QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The index of one store folder, shared by every window and worker of the process; all access under `mutex`.
// It is saved to "index.json" in the folder after each change, so a later run finds its entries again; the
// write (with its fsync) runs on a pool thread, never on the caller's. Records are keyed by indexKey().
struct StoreIndex {
    std::mutex mutex;
    QString directory;
    QHash<QString, CacheRecord> records;
    bool savePending = false;  // a write is scheduled and has not taken its snapshot yet
    std::mutex writeMutex;     // one write at a time, each of a snapshot newer than the last

    QString indexPath() const { return QDir(directory).filePath(QStringLiteral("index.json")); }

    void load()
    {
        const auto bytes = readWholeFile(indexPath());
        if (!bytes)
            return;
        const json parsed = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
        if (!parsed.is_array())
            return;  // an unreadable index only loses the records, never the folder
        for (const json& item : parsed) {
            if (!item.is_object() || !item.value("key", json()).is_string() || !item.value("file", json()).is_string())
                continue;
            const QString file = QString::fromStdString(item["file"].get<std::string>());
            if (file.contains(u'/') || file.startsWith(u'.'))
                continue;
            CacheRecord record;
            // An index written before addresses were digested is digested as it is read.
            record.key = indexKey(QString::fromStdString(item["key"].get<std::string>()));
            record.filePath = QDir(directory).filePath(file);
            record.validTill = QDateTime::fromMSecsSinceEpoch(item.value("validTill", qint64{0}));
            record.touched = QDateTime::fromMSecsSinceEpoch(item.value("touched", qint64{0}));
            record.eTag = QString::fromStdString(item.value("eTag", std::string()));
            records.insert(record.key, record);
        }
    }

    // Schedules a write of the index as it will be when the write runs; call with `mutex` held. Writes coalesce.
    // The index lives as long as the process, so the job may hold on to it.
    void save()
    {
        if (savePending)
            return;
        savePending = true;
        QThreadPool::globalInstance()->start([this] { write(); });
    }

    void write()
    {
        std::lock_guard writing(writeMutex);
        std::string text;
        {
            std::lock_guard guard(mutex);
            savePending = false;
            text = snapshot();
        }
        replaceFileAtomically(indexPath(), QByteArrayView(text.data(), qsizetype(text.size())));
    }

    std::string snapshot() const
    {
        json out = json::array();
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            const CacheRecord& record = *it;
            out.push_back(json{{"key", it.key().toStdString()},
                               {"file", QFileInfo(record.filePath).fileName().toStdString()},
                               {"validTill", record.validTill.toMSecsSinceEpoch()},
                               {"touched", record.touched.toMSecsSinceEpoch()},
                               {"eTag", record.eTag.toStdString()}});
        }
        return out.dump();
    }

    void removeRecord(const QString& key)
    {
        const auto it = records.find(key);
        if (it == records.end())
            return;
        QFile::remove(it->filePath);
        records.erase(it);
    }
};

// Process-wide registry of store indexes by folder (a process service, like the cache files themselves).
StoreIndex& indexFor(const QString& directory)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<StoreIndex>> indexes;
    std::lock_guard guard(mutex);
    auto& slot = indexes[directory];
    if (!slot) {
        slot = std::make_unique<StoreIndex>();
        slot->directory = directory;
        slot->load();
    }
    return *slot;
}

// Reads a stored body on a worker thread, gunzipped when it carries the mark.
struct ReadBody {
    QString path;
    std::optional<QByteArray> operator()() const
    {
        KeyLock lock(path);
        auto raw = readWholeFile(path);
        if (!raw)
            return std::nullopt;
        return gunzipOrRaw(std::move(*raw));
    }
};

bool keyIsTraced(const QString& key)
{
    for (const QString& marker : {QStringLiteral("__metadata"), QStringLiteral("_chunk"), QStringLiteral("player_api"),
                                  QStringLiteral("xmltv")}) {
        if (key.contains(marker))
            return true;
    }
    return false;
}

}  // namespace

struct FileCacheManager::Impl {
    FileStoreConfig config;
    const Logger& logger;
    const glaze::Clock& clock;
    QNetworkAccessManager& network;
    DownloadLimiter limiter;
    DownloadCeilings ceilings = kDownloadCeilings;
    QString dir;
    bool cleanUpScheduled = false;
    QObject timerContext;  // scheduled clean-ups die with the manager

    Impl(FileStoreConfig c, const Logger& l, const glaze::Clock& k, QNetworkAccessManager& n)
        : config(std::move(c)), logger(l), clock(k), network(n), limiter(config.maxConcurrentDownloads)
    {
    }

    StoreIndex& index(FileCacheManager& owner) { return indexFor(owner.directory()); }

    void scheduleCleanUp(FileCacheManager& owner)
    {
        if (cleanUpScheduled)
            return;
        cleanUpScheduled = true;
        clock.singleShot(kCleanUpDelayMs, &timerContext, [this, &owner] {
            cleanUpScheduled = false;
            owner.cleanUp();
        });
    }
};

FileCacheManager::FileCacheManager(FileStoreConfig config, const Logger& logger, const glaze::Clock& clock,
                                   QNetworkAccessManager& network)
    : _impl(std::make_unique<Impl>(std::move(config), logger, clock, network))
{
}

FileCacheManager::~FileCacheManager() = default;

const FileStoreConfig& FileCacheManager::config() const
{
    return _impl->config;
}
const Logger& FileCacheManager::logger() const
{
    return _impl->logger;
}
void FileCacheManager::setCeilings(const DownloadCeilings& ceilings)
{
    _impl->ceilings = ceilings;
}
int FileCacheManager::activeDownloads() const
{
    return _impl->limiter.active();
}

QString FileCacheManager::directory()
{
    if (!_impl->dir.isEmpty())
        return _impl->dir;
    QString error;
    const auto made = fileStoreDirectory(_impl->config.key, &error);
    if (!made)
        throw CacheError(CacheError::Kind::storage, error);
    _impl->dir = *made;
    _impl->logger.logI(QStringLiteral("%1: Initialized cache path to: %2").arg(_impl->config.managerName, _impl->dir));
    return _impl->dir;
}

std::optional<CacheRecord> FileCacheManager::getFileFromCache(const QString& key)
{
    StoreIndex& index = _impl->index(*this);
    const QString name = _impl->config.managerName;
    const QString stored = indexKey(key);
    std::optional<CacheRecord> record;
    {
        std::lock_guard guard(index.mutex);
        if (auto it = index.records.constFind(stored); it != index.records.cend()) {
            record = *it;
            record->key = key;
        }
        if (record && !QFileInfo::exists(record->filePath)) {
            _impl->logger.logI(QStringLiteral(">>> %1: %2 does not exist, cleaning up and returning NULL.")
                                   .arg(name, record->filePath));
            index.removeRecord(stored);
            index.save();
            _impl->logger.logI(QStringLiteral(">>> %1: Removed 1 stale entries for %2").arg(name, key));
            return std::nullopt;
        }
    }
    if (keyIsTraced(key)) {
        _impl->logger.logI(QStringLiteral(">>> %1.getFileFromCache END for key: %2, returning: %3")
                               .arg(name, key, record ? QStringLiteral("CacheRecord") : QStringLiteral("NULL")));
    }
    return record;
}

void FileCacheManager::removeFile(const QString& key)
{
    StoreIndex& index = _impl->index(*this);
    std::lock_guard guard(index.mutex);
    index.removeRecord(indexKey(key));
    index.save();
}

void FileCacheManager::emptyCache()
{
    StoreIndex& index = _impl->index(*this);
    std::lock_guard guard(index.mutex);
    for (const QString& key : index.records.keys())
        index.removeRecord(key);
    index.save();
}

void FileCacheManager::cleanUp()
{
    StoreIndex& index = _impl->index(*this);
    const QDateTime now = _impl->clock.now();
    std::lock_guard guard(index.mutex);
    QList<std::pair<QDateTime, QString>> kept;  // last use and index key
    for (auto it = index.records.cbegin(); it != index.records.cend(); ++it) {
        if (it->touched.addSecs(_impl->config.stalePeriodSeconds) > now)
            kept.append({it->touched, it.key()});
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QSet<QString> keep;
    for (qsizetype i = 0; i < kept.size() && i < _impl->config.maxObjects; ++i)
        keep.insert(kept[i].second);
    for (const QString& key : index.records.keys()) {
        if (!keep.contains(key))
            index.removeRecord(key);
    }
    index.save();
}

QCoro::Task<CacheRecord> FileCacheManager::getSingleFile(QString url, HttpHeaders headers)
{
    std::optional<CacheRecord> record = getFileFromCache(url);
    if (record && record->validTill > _impl->clock.now()) {
        StoreIndex& index = _impl->index(*this);
        std::lock_guard guard(index.mutex);
        record->touched = _impl->clock.now();
        if (auto it = index.records.find(indexKey(url)); it != index.records.end())
            it->touched = record->touched;
        co_return *record;
    }
    const DownloadLimiter::Slot slot = co_await _impl->limiter.acquire();
    HttpHeaders defaults;
    defaults.insert(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    QNetworkRequest request = makeCacheRequest(url, defaults, headers);
    if (record && !record->eTag.isEmpty())
        request.setRawHeader("If-None-Match", record->eTag.toUtf8());
    const QString masked = maskCredentials(url);
    CacheRecord fresh;
    fresh.key = url;
    fresh.filePath = QDir(directory()).filePath(md5Hex(url) + QStringLiteral(".bin"));
    // The body goes to a part beside the entry's file as it arrives; only a whole one replaces the file.
    auto part = std::make_shared<PartFile>(fresh.filePath);
    if (!part->error().isEmpty())
        throw CacheError(CacheError::Kind::storage, part->error(), 0, masked);
    auto fetching = fetchReplyToFile(_impl->network, request, _impl->ceilings.of(_impl->config.kind), *part);
    const FetchedReply reply = co_await std::move(fetching);
    if (!reply.reachedServer())
        throw CacheError(CacheError::Kind::network, reply.networkError, 0, masked);

    const QDateTime now = _impl->clock.now();
    // "no-cache" asks for a new download before every use: the body is stored but stale at once.
    const QDateTime validTill =
        reply.cacheControl.contains(QStringLiteral("no-cache"), Qt::CaseInsensitive)
            ? now
            : expiryFromHeaders(reply.cacheControl, reply.expires, now, kDefaultValiditySeconds);
    StoreIndex& index = _impl->index(*this);
    if (reply.status == 304 && record) {
        std::lock_guard guard(index.mutex);
        record->validTill = validTill;
        record->touched = now;
        index.records.insert(indexKey(url), *record);
        index.save();
        co_return *record;
    }
    if (reply.status != 200 && reply.status != 202) {
        throw CacheError(CacheError::Kind::httpStatus, QStringLiteral("Invalid statusCode: %1").arg(reply.status),
                         reply.status, masked);
    }
    fresh.eTag = reply.etag;
    fresh.validTill = validTill;
    fresh.touched = now;
    if (reply.status == 202) {
        // Accepted, not final: the body is handed out once but never served again, and the next clean-up drops it.
        fresh.validTill = now;
        fresh.touched = now.addSecs(-_impl->config.stalePeriodSeconds - 1);
    }
    auto commit = glaze::compute([part] {
        KeyLock lock(part->path());
        return part->commit();
    });
    if (const auto error = co_await std::move(commit))
        throw CacheError(CacheError::Kind::storage, *error, 0, masked);
    {
        std::lock_guard guard(index.mutex);
        index.records.insert(indexKey(url), fresh);
        index.save();
    }
    _impl->scheduleCleanUp(*this);
    co_return fresh;
}

QCoro::Task<QByteArray> FileCacheManager::getFileAsBytes(QString url, HttpHeaders headers)
{
    CacheRecord record = co_await getSingleFile(url, std::move(headers));
    auto read = ReadBody{record.filePath};
    auto bytes = co_await glaze::compute(std::move(read));
    if (!bytes)
        throw unreadableFileError(url);
    co_return std::move(*bytes);
}

CacheError FileCacheManager::unreadableFileError(const QString& url)
{
    return CacheError(CacheError::Kind::storage,
                      QStringLiteral("Cannot read the cached file of %1").arg(maskCredentials(url)));
}

QCoro::Task<QString> FileCacheManager::getFileAsString(QString url, HttpHeaders headers)
{
    const QByteArray bytes = co_await getFileAsBytes(url, std::move(headers));
    auto text = decodeUtf8Strict(bytes);
    if (!text)
        throw CacheError(CacheError::Kind::format,
                         QStringLiteral("Body of %1 is not valid UTF-8").arg(maskCredentials(url)));
    co_return std::move(*text);
}

CCacheManager::CCacheManager(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network)
    : FileCacheManager(storeConfig(), logger, clock, network)
{
}

FileStoreConfig CCacheManager::storeConfig()
{
    return {QStringLiteral("CCache"), QStringLiteral("CCacheManager"), 30LL * 24 * 3600, 200, 10, DownloadKind::list};
}

QString CCacheManager::readFileAsString(const QString& path)
{
    QString error;
    const auto bytes = readWholeFile(path, &error);
    if (!bytes)
        throw CacheError(CacheError::Kind::storage, error);
    if (isGzip(*bytes)) {
        if (auto inflated = gzipDecompress(*bytes)) {
            if (auto text = decodeUtf8Strict(*inflated))
                return *text;
        }
    }
    if (auto text = decodeUtf8Strict(*bytes))
        return *text;
    throw CacheError(CacheError::Kind::format, QStringLiteral("The file is not valid UTF-8 text"));
}

QString CCacheManager::debugCacheLocationStatic(const QString& name)
{
    return QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("file_stores/") + name);
}

NoCachePlainManager::NoCachePlainManager(const Logger& logger, const glaze::Clock& clock,
                                         QNetworkAccessManager& network)
    : FileCacheManager(storeConfig(), logger, clock, network)
{
}

FileStoreConfig NoCachePlainManager::storeConfig()
{
    return {QStringLiteral("CCacheNoCache"), QStringLiteral("NoCachePlainManager"), 0, 20, 10,
            DownloadKind::smallReply};
}

ImgCachePlainManager::ImgCachePlainManager(const Logger& logger, const glaze::Clock& clock,
                                           QNetworkAccessManager& network)
    : FileCacheManager(storeConfig(), logger, clock, network)
{
}

FileStoreConfig ImgCachePlainManager::storeConfig()
{
    return {QStringLiteral("CCacheImages"),
            QStringLiteral("ImgCachePlainManager"),
            1'209'600,
            500,
            10,
            DownloadKind::image};
}

void emptyAllFileStores(const Logger& logger, const glaze::Clock& clock)
{
    QNetworkAccessManager network;
    CCacheManager(logger, clock, network).emptyCache();
    ImgCachePlainManager(logger, clock, network).emptyCache();
    NoCachePlainManager(logger, clock, network).emptyCache();
}

}  // namespace korvid
