#pragma once

#include "app/caches/download_ceiling.h"
#include "app/caches/download_limiter.h"
#include "app/caches/http_headers.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
}

namespace korvid {

class CacheError;
class Logger;

// One named file store: where it keeps files, how long unused entries live and how many it keeps.
struct FileStoreConfig {
    QString key;                    // also the name of its folder
    QString managerName;            // how its log lines name it
    qint64 stalePeriodSeconds = 0;  // entries not used for this long go at the next clean-up
    int maxObjects = 0;             // entries beyond this (least recently used first) go at the next clean-up
    int maxConcurrentDownloads = 10;
    DownloadKind kind = DownloadKind::list;  // what its downloads are, which bounds their size
    bool operator==(const FileStoreConfig&) const = default;
};

// The record of one cached address.
struct CacheRecord {
    QString key;
    QString filePath;     // the body exactly as received (gzip stays gzip)
    QDateTime validTill;  // served without a request until then
    QDateTime touched;    // last use, for the stale period and the object limit
    QString eTag;
    bool operator==(const CacheRecord&) const = default;
};

// A download cache over one named store under <temporary>/file_stores/<key>. Entries are keyed by address. The
// store's index and files are shared by the whole process (every window and worker); each object belongs to one
// thread (its network manager, logger and clock timers) and must outlive its calls. At most
// maxConcurrentDownloads downloads of one object run at a time. Every request asks for gzip unless the caller's
// headers name another Accept-Encoding, and bodies are stored exactly as received, written to the entry's file as
// they arrive; a body past the ceiling of the store's kind stops its download and stores nothing. A clean-up (stale
// period and object limit) runs 10 s after a download was stored. Download failures throw CacheError.
class FileCacheManager {
public:
    FileCacheManager(FileStoreConfig config, const Logger& logger, const glaze::Clock& clock,
                     QNetworkAccessManager& network);
    virtual ~FileCacheManager();
    FileCacheManager(const FileCacheManager&) = delete;
    FileCacheManager& operator=(const FileCacheManager&) = delete;

    // The stored file of the address while it is valid, else a fresh download (a 304 keeps the stored body).
    // Statuses other than 200, 202 and 304 fail with "Invalid statusCode: <status>". A 202 body is handed out but
    // not kept for later calls.
    QCoro::Task<CacheRecord> getSingleFile(QString url, HttpHeaders headers = {});
    // The record of the key, or none (a record whose file was deleted from disk is cleaned up and answers none).
    std::optional<CacheRecord> getFileFromCache(const QString& key);
    void removeFile(const QString& key);
    void emptyCache();
    // Runs the clean-up now (the stale period and the object limit).
    void cleanUp();

    // The address's file (downloaded when needed) as bytes, gunzipped when it carries the gzip mark.
    QCoro::Task<QByteArray> getFileAsBytes(QString url, HttpHeaders headers = {});
    // getFileAsBytes as strict UTF-8 text; a format CacheError when it is not.
    QCoro::Task<QString> getFileAsString(QString url, HttpHeaders headers = {});
    // The storage error getFileAsBytes throws when the stored file of `url` cannot be read (address masked), for
    // callers that read the file of getSingleFile themselves.
    static CacheError unreadableFileError(const QString& url);

    const FileStoreConfig& config() const;
    // The download ceilings this object applies (the shipped ones unless set).
    void setCeilings(const DownloadCeilings& ceilings);
    // The store's folder, made on first use; throws CacheError when it cannot be made.
    QString directory();
    int activeDownloads() const;

protected:
    const Logger& logger() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The general store "CCache": playlists, category replies, cached replies of the start-up; 30 days, 200 objects.
class CCacheManager : public FileCacheManager {
public:
    CCacheManager(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network);
    static FileStoreConfig storeConfig();

    // The text of a body file: gunzipped when it carries the gzip mark and inflates to UTF-8, else the raw bytes.
    // Throws a format CacheError when the final bytes are not UTF-8, a storage one when the file cannot be read.
    static QString readFileAsString(const QString& path);
    // The folder the store `name` keeps its files in (<temporary>/file_stores/<name>), whether or not it exists
    // yet; nothing is made. The cache debug page looks there first.
    static QString debugCacheLocationStatic(const QString& name);
};

// The always-fresh store "CCacheNoCache": account checks, tuner discovery; stale at once, 20 objects.
class NoCachePlainManager : public FileCacheManager {
public:
    NoCachePlainManager(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network);
    static FileStoreConfig storeConfig();
};

// The image store "CCacheImages": 14 days, 500 objects.
class ImgCachePlainManager : public FileCacheManager {
public:
    ImgCachePlainManager(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network);
    static FileStoreConfig storeConfig();
};

// Empties the general, image and no-cache stores, as a reset or the menu's cache clearing does.
void emptyAllFileStores(const Logger& logger, const glaze::Clock& clock);

}  // namespace korvid
