#pragma once

#include "app/caches/download_ceiling.h"
#include "app/caches/http_headers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
class Scope;
}  // namespace glaze

namespace korvid {

class CacheError;
class Logger;

namespace simple_http_cache {

// The sidecar "<key>.meta.json" of an entry (fields in this order).
struct CacheMetadata {
    QString url;                       // the requested address, masked (the key is the digest of the real one)
    std::optional<QString> etag;       // verbatim, quotes and weak prefix included
    std::optional<QDateTime> expires;  // none: never expires
    QDateTime cachedAt;
    HttpHeaders headers;     // always written empty
    bool isGzipped = false;  // the ".bin" file holds gzip data

    bool isExpired(const QDateTime& now) const;
    nlohmann::ordered_json toJson() const;
    // Requires "url" and "cachedAt" as texts and "headers" as an object; none (reason in *error) otherwise.
    static std::optional<CacheMetadata> fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);

    bool operator==(const CacheMetadata&) const = default;
};

struct CachedFileInfo {
    QString path;  // the entry's ".bin" file; may hold gzip (test its first two bytes)
    bool operator==(const CachedFileInfo&) const = default;
};

// Times as the sidecar writes them: local ISO 8601 with milliseconds and no zone.
QString formatCacheTime(const QDateTime& time);

// How an address may appear in log lines, error texts and the sidecar: masked by the credential rules, or hidden
// whole as "****" (a playlist address, which often carries a token in its path that no rule recognises).
enum class AddressShown { masked, hidden };

// Bodies of GET replies on disk under <temporary>/CCache/http_cache, keyed by the MD5 of the address: a fresh
// entry is served from disk (after a conditional request when it has an entity tag), an expired or missing one
// is downloaded again. Bodies are kept as the server sent them (gzip stays gzip), written to disk as they arrive; a
// body past the ceiling of its kind of download stops the download and stores nothing.
//
// One object per thread (it uses that thread's network manager and logger); the object must outlive its calls.
// The files are shared by the whole process: an entry's files are replaced and read under its process-wide lock,
// never held over network I/O, and always on a pool thread, so that a caller on the GUI thread never waits on
// the disk. Failures throw CacheError.
class HttpCache {
public:
    HttpCache(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network);
    ~HttpCache();
    HttpCache(const HttpCache&) = delete;
    HttpCache& operator=(const HttpCache&) = delete;

    // The body as text (gunzipped when stored as gzip); notUtf8Error when it is not valid UTF-8.
    QCoro::Task<QString> downloadWithCache(QString url, HttpHeaders headers = {},
                                           AddressShown shown = AddressShown::masked,
                                           DownloadKind kind = DownloadKind::list);
    // The path of the entry's ".bin" file, without reading it: for a large body read from the file a piece at a time
    // (whose reader refuses a text that is not UTF-8 with notUtf8Error, as downloadWithCache does).
    QCoro::Task<CachedFileInfo> downloadWithCachePath(QString url, HttpHeaders headers = {},
                                                      AddressShown shown = AddressShown::masked,
                                                      DownloadKind kind = DownloadKind::list);
    // downloadWithCachePath for a refresh: asks the server even when a fresh entry is stored. The entry is replaced
    // only by a whole new body, so a download that fails leaves the stored one as it was (for a start without the
    // server to read).
    QCoro::Task<CachedFileInfo> refreshWithCachePath(QString url, HttpHeaders headers = {},
                                                     AddressShown shown = AddressShown::masked,
                                                     DownloadKind kind = DownloadKind::list);
    // The download ceilings this object applies (the shipped ones unless set).
    void setCeilings(const DownloadCeilings& ceilings);
    // The window whose logger and clock the cache uses: once its scope has ended, a call still waiting for the disk
    // throws WaitAbandoned there instead of logging (its network manager ends the network waits).
    void setScope(std::shared_ptr<const glaze::Scope> scope);

    // Drops the entry of `url` (its body and sidecar), so that the next call downloads it again: for a body that
    // arrived whole but turned out unreadable, which must not be served as fresh for its lifetime (a refresh asks
    // with refreshWithCachePath instead, which keeps the entry until a new one is whole). Two unlinks.
    void forget(const QString& url);
    // The same for the entry whose ".bin" file `file` names.
    static void forget(const CachedFileInfo& file);
    // Drops the entries of every address in `urls`, for a deleted source's replies. Any thread (file work only).
    static void forgetAddresses(const QStringList& urls);

    // The format error of a body that is not valid UTF-8, the address shown as `shown` says.
    static CacheError notUtf8Error(const QString& url, AddressShown shown);

    // 32 lower-case hex digits of MD5 of the address's UTF-8 bytes, exactly as given.
    static QString cacheKey(const QString& url);
    // The cache directory (made on first use); throws CacheError when it cannot be made.
    QString directory();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace simple_http_cache
}  // namespace korvid
