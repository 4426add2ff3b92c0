#include "app/caches/http_cache.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_directories.h"
#include "app/caches/cache_error.h"
#include "app/caches/gzip.h"
#include "app/caches/http_fetch.h"
#include "app/caches/key_lock.h"
#include "app/caches/safe_file_name.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace korvid::simple_http_cache {

namespace {

using json = nlohmann::ordered_json;

constexpr qint64 kDefaultFreshSeconds = 3600;

std::string utf8(const QString& text) { return text.toStdString(); }
QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// What the disk holds for one address, read under the entry's lock so the body matches the metadata.
struct DiskEntry {
    std::optional<CacheMetadata> metadata;
    bool bodyExists = false;
    std::optional<QByteArray> body;  // read only when the caller needs the text
};

enum class Revalidation { notModified, changed, unreachable };

}  // namespace

QString formatCacheTime(const QDateTime& time) {
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

bool CacheMetadata::isExpired(const QDateTime& now) const { return expires && now > *expires; }

json CacheMetadata::toJson() const {
    json headerObject = json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) headerObject[utf8(it.key())] = utf8(it.value());
    json out = json::object();
    out["url"] = utf8(url);
    out["etag"] = etag ? json(utf8(*etag)) : json(nullptr);
    out["expires"] = expires ? json(utf8(formatCacheTime(*expires))) : json(nullptr);
    out["cachedAt"] = utf8(formatCacheTime(cachedAt));
    out["headers"] = std::move(headerObject);
    out["isGzipped"] = isGzipped;
    return out;
}

std::optional<CacheMetadata> CacheMetadata::fromJson(const json& in, QString* error) {
    auto fail = [error](const char* why) -> std::optional<CacheMetadata> {
        if (error) *error = QString::fromUtf8(why);
        return std::nullopt;
    };
    auto parseTime = [](const json& value) {
        return QDateTime::fromString(fromUtf8(value.get<std::string>()), Qt::ISODateWithMs).toLocalTime();
    };
    if (!in.is_object()) return fail("metadata is not an object");
    if (!in.contains("url") || !in["url"].is_string()) return fail("\"url\" is not a text");
    if (!in.contains("cachedAt") || !in["cachedAt"].is_string()) return fail("\"cachedAt\" is not a text");
    if (!in.contains("headers") || !in["headers"].is_object()) return fail("\"headers\" is not an object");
    CacheMetadata out;
    out.url = fromUtf8(in["url"].get<std::string>());
    out.cachedAt = parseTime(in["cachedAt"]);
    if (!out.cachedAt.isValid()) return fail("\"cachedAt\" is not a time");
    if (in.contains("etag") && !in["etag"].is_null()) {
        if (!in["etag"].is_string()) return fail("\"etag\" is not a text");
        out.etag = fromUtf8(in["etag"].get<std::string>());
    }
    if (in.contains("expires") && !in["expires"].is_null()) {
        if (!in["expires"].is_string()) return fail("\"expires\" is not a text");
        out.expires = parseTime(in["expires"]);
        if (!out.expires->isValid()) return fail("\"expires\" is not a time");
    }
    for (const auto& [name, value] : in["headers"].items()) {
        if (!value.is_string()) return fail("a header value is not a text");
        out.headers.insert(fromUtf8(name), fromUtf8(value.get<std::string>()));
    }
    if (in.contains("isGzipped") && !in["isGzipped"].is_null()) {
        if (!in["isGzipped"].is_boolean()) return fail("\"isGzipped\" is not a boolean");
        out.isGzipped = in["isGzipped"].get<bool>();
    }
    return out;
}

struct HttpCache::Impl {
    const Logger& logger;
    const glaze::Clock& clock;
    QNetworkAccessManager& network;
    QString directory;  // remembered once made

    struct Paths {
        QString bin;
        QString meta;
    };

    Paths pathsFor(const QString& url) {
        const QString key = cacheKey(url);
        const QDir dir(ensureDirectory());
        return {dir.filePath(key + u".bin"_s), dir.filePath(key + u".meta.json"_s)};
    }

    QString ensureDirectory() {
        if (!directory.isEmpty()) return directory;
        QString error;
        bool created = false;
        const auto made = ccacheSubdirectory(u"http_cache"_s, &error, &created);
        if (!made) throw CacheError(CacheError::Kind::storage, error);
        if (created) logger.logI(u"📁 Created HTTP cache directory: "_s + *made);
        directory = *made;
        return directory;
    }

    // Reads the sidecar and, when asked, the body, under the entry's lock.
    DiskEntry readEntry(const QString& url, const Paths& paths, bool withBody) {
        DiskEntry entry;
        KeyLock lock(paths.bin);
        if (QFile::exists(paths.meta)) {
            QString error;
            std::optional<CacheMetadata> metadata;
            if (auto bytes = readWholeFile(paths.meta, &error)) {
                const json parsed = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
                if (parsed.is_discarded()) {
                    error = u"not JSON"_s;
                } else {
                    metadata = CacheMetadata::fromJson(parsed, &error);
                }
            }
            if (!metadata) logger.logI(u"⚠️ Cache read error for %1: %2"_s.arg(url, error));
            entry.metadata = std::move(metadata);
        }
        entry.bodyExists = QFile::exists(paths.bin);
        if (entry.metadata && entry.bodyExists && withBody) entry.body = readWholeFile(paths.bin);
        return entry;
    }

    QCoro::Task<Revalidation> revalidate(const QString& url, const QString& etag, const HttpHeaders& headers) {
        HttpHeaders conditional;
        conditional.insert(u"If-None-Match"_s, etag);
        // No Accept-Encoding of our own: the network manager then asks for gzip and inflates by itself.
        const FetchedReply reply = co_await fetchReply(network, makeCacheRequest(url, conditional, headers));
        if (!reply.reachedServer()) {
            logger.logI(u"⚠️ Conditional request failed for %1: %2"_s.arg(url, reply.networkError));
            co_return Revalidation::unreachable;
        }
        co_return reply.status == 304 ? Revalidation::notModified : Revalidation::changed;
    }

    struct Downloaded {
        QByteArray stored;
        CacheMetadata metadata;
    };

    QCoro::Task<Downloaded> download(const QString& url, const HttpHeaders& headers, const Paths& paths) {
        logger.logI(u"⬇️ Downloading fresh: "_s + url);
        HttpHeaders gzipOnly;
        gzipOnly.insert(u"Accept-Encoding"_s, u"gzip"_s);
        // Our own Accept-Encoding switches the network manager's inflation off: compressed bodies stay compressed.
        const FetchedReply reply = co_await fetchReply(network, makeCacheRequest(url, headers, gzipOnly));
        try {
            if (!reply.reachedServer()) throw CacheError(CacheError::Kind::network, reply.networkError);
            if (reply.status != 200) {
                throw CacheError(CacheError::Kind::httpStatus,
                                 u"HTTP %1: %2"_s.arg(reply.status).arg(maskCredentials(url)),
                                 reply.status);
            }
            Downloaded result;
            result.stored = reply.body;
            result.metadata.isGzipped = isGzip(reply.body);
            if (reply.contentEncoding.toLower().contains(u"gzip"_s) && !result.metadata.isGzipped) {
                logger.logI(QStringLiteral(
                    "⚠️ HTTP cache: server declared gzip but payload was not compressed — re-encoding locally"));
                auto compressed = gzipCompress(reply.body, 6);
                if (!compressed) throw CacheError(CacheError::Kind::storage, u"gzip failed"_s);
                result.stored = std::move(*compressed);
                result.metadata.isGzipped = true;
            }
            const QDateTime now = clock.now();
            result.metadata.url = maskCredentials(url);
            if (!reply.etag.isEmpty()) result.metadata.etag = reply.etag;
            result.metadata.expires = expiryFromHeaders(reply.cacheControl, reply.expires, now, kDefaultFreshSeconds);
            result.metadata.cachedAt = now;
            store(paths, result);
            logger.logI(u"💾 Cached: %1 (%2 KB, expires: %3)"_s
                            .arg(url, QString::number(static_cast<double>(result.stored.size()) / 1024.0, 'f', 1),
                                 formatCacheTime(*result.metadata.expires)));
            co_return result;
        } catch (const CacheError& error) {
            logger.logI(u"HTTP cache: download failed for %1 -> %2"_s.arg(url, error.message()));
            throw;
        }
    }

    // The old sidecar goes first and the new one comes last, so a crash or a concurrent reader never pairs the
    // new body with the old metadata (no sidecar reads as a miss).
    void store(const Paths& paths, const Downloaded& downloaded) {
        const std::string metaText = downloaded.metadata.toJson().dump();
        KeyLock lock(paths.bin);
        QFile::remove(paths.meta);
        if (auto error = replaceFileAtomically(paths.bin, downloaded.stored)) {
            throw CacheError(CacheError::Kind::storage, *error);
        }
        if (auto error = replaceFileAtomically(paths.meta, QByteArrayView(metaText.data(), qsizetype(metaText.size())))) {
            throw CacheError(CacheError::Kind::storage, *error);
        }
    }

    // Makes sure the entry is on disk and fresh; answers the stored bytes when the caller wants them.
    QCoro::Task<QByteArray> ensure(const QString& url, const HttpHeaders& headers, bool wantBody) {
        const Paths paths = pathsFor(url);
        DiskEntry entry = readEntry(url, paths, wantBody);
        const bool usable = entry.metadata && entry.bodyExists && !entry.metadata->isExpired(clock.now()) &&
                            (!wantBody || entry.body);
        if (usable) {
            auto serve = [&]() -> QByteArray {
                if (!wantBody) return QByteArray();
                return entry.metadata->isGzipped ? gunzipOrRaw(*entry.body) : *entry.body;
            };
            if (!entry.metadata->etag) {
                logger.logI(u"✅ HTTP Cache HIT (valid): "_s + url);
                co_return serve();
            }
            const Revalidation answer = co_await revalidate(url, *entry.metadata->etag, headers);
            if (answer == Revalidation::notModified) {
                logger.logI(u"✅ HTTP Cache HIT (304 Not Modified): "_s + url);
                co_return serve();
            }
            // The entry is still fresh by its own expiry: a server that cannot be reached does not void it.
            if (answer == Revalidation::unreachable) co_return serve();
        }
        Downloaded downloaded = co_await download(url, headers, paths);
        if (!wantBody) co_return QByteArray();
        co_return downloaded.metadata.isGzipped ? gunzipOrRaw(std::move(downloaded.stored))
                                                : std::move(downloaded.stored);
    }
};

HttpCache::HttpCache(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network)
    : _impl(std::make_unique<Impl>(Impl{logger, clock, network, {}})) {}

HttpCache::~HttpCache() = default;

QCoro::Task<QString> HttpCache::downloadWithCache(QString url, HttpHeaders headers) {
    const QByteArray bytes = co_await _impl->ensure(url, headers, true);
    auto text = decodeUtf8Strict(bytes);
    if (!text) {
        throw CacheError(CacheError::Kind::format,
                         u"Body of %1 is not valid UTF-8"_s.arg(maskCredentials(url)));
    }
    co_return *text;
}

QCoro::Task<CachedFileInfo> HttpCache::downloadWithCachePath(QString url, HttpHeaders headers) {
    co_await _impl->ensure(url, headers, false);
    co_return CachedFileInfo{_impl->pathsFor(url).bin};
}

QString HttpCache::cacheKey(const QString& url) {
    return md5Hex(url);
}

QString HttpCache::directory() { return _impl->ensureDirectory(); }

}  // namespace korvid::simple_http_cache
