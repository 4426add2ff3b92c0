/*
 * Serves the bodies of GET requests from files on disk and goes to the network when the stored
 * copy is missing, expired or changed. The two cached download calls run through Impl::ensure,
 * which reads the entry, may ask the server whether its entity tag still holds, and otherwise
 * downloads and stores a new body; a refresh goes straight to the download. An entry is a ".bin"
 * body plus a ".meta.json" sidecar named by the same digest, and it counts as present only while
 * the sidecar can be read. Disk jobs hand their results and error texts back to the awaiting
 * coroutine, which does the logging and throwing.
 */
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
#include "app/foundation/records/json.h"
#include "glaze/clock.h"
#include "glaze/compute.h"
#include "glaze/scope.h"

#include <QDir>
#include <QFile>

#include <variant>

namespace korvid::simple_http_cache {

namespace {

using json = nlohmann::ordered_json;

// One hour, handed to expiryFromHeaders for each downloaded reply.
constexpr qint64 kDefaultFreshSeconds = 3600;

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// What the disk holds for one address, read under the entry's lock so the body matches the metadata.
struct DiskEntry {
    // Empty both when there is no sidecar and when it cannot be parsed; ensure() treats either as
    // a miss.
    std::optional<CacheMetadata> metadata;
    // Checked apart from the metadata, because a sidecar can be found without its body.
    bool bodyExists = false;
    std::optional<QByteArray> body;  // read only when the caller needs the text
};

// Decides what ensure() does with a fresh entry that has an entity tag: notModified and
// unreachable serve the stored body, changed leads to a full download.
enum class Revalidation { notModified, changed, unreachable };

}  // namespace

// Converts to local time before formatting, because the text carries no zone and fromJson reads it
// back as local. With a UTC+2 system zone, 10:00 UTC is written as 12:00.
QString formatCacheTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The comparison is strict: an entry that expires at 12:00:00.000 is still fresh at that very
// millisecond and expired one later.
bool CacheMetadata::isExpired(const QDateTime& now) const
{
    return expires && now > *expires;
}

// The ordered JSON type keeps insertion order, so the order of these assignments is the field
// order in the file. An absent etag or expiry is written as null, which fromJson takes the same
// way as a missing field.
json CacheMetadata::toJson() const
{
    json headerObject = json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerObject[utf8(it.key())] = utf8(it.value());
    json out = json::object();
    out["url"] = utf8(url);
    out["etag"] = etag ? json(utf8(*etag)) : json(nullptr);
    out["expires"] = expires ? json(utf8(formatCacheTime(*expires))) : json(nullptr);
    out["cachedAt"] = utf8(formatCacheTime(cachedAt));
    out["headers"] = std::move(headerObject);
    out["isGzipped"] = isGzipped;
    return out;
}

// Checks the type of each field before get(), which would throw on a mismatch. Parsing is all or
// nothing: one malformed optional field rejects the whole sidecar, and the entry then reads as a
// miss. On success *error is left untouched.
std::optional<CacheMetadata> CacheMetadata::fromJson(const json& in, QString* error)
{
    auto fail = [error](const char* why) -> std::optional<CacheMetadata> {
        if (error)
            *error = QString::fromUtf8(why);
        return std::nullopt;
    };
    // A text without a zone is taken as local time, and one with an offset is converted to local.
    // A text that does not parse gives an invalid time instead of an exception, so both uses check
    // isValid().
    auto parseTime = [](const json& value) {
        return QDateTime::fromString(fromUtf8(value.get<std::string>()), Qt::ISODateWithMs).toLocalTime();
    };
    if (!in.is_object())
        return fail("metadata is not an object");
    if (!in.contains("url") || !in["url"].is_string())
        return fail("\"url\" is not a text");
    if (!in.contains("cachedAt") || !in["cachedAt"].is_string())
        return fail("\"cachedAt\" is not a text");
    if (!in.contains("headers") || !in["headers"].is_object())
        return fail("\"headers\" is not an object");
    CacheMetadata out;
    out.url = fromUtf8(in["url"].get<std::string>());
    out.cachedAt = parseTime(in["cachedAt"]);
    if (!out.cachedAt.isValid())
        return fail("\"cachedAt\" is not a time");
    if (in.contains("etag") && !in["etag"].is_null()) {
        if (!in["etag"].is_string())
            return fail("\"etag\" is not a text");
        out.etag = fromUtf8(in["etag"].get<std::string>());
    }
    if (in.contains("expires") && !in["expires"].is_null()) {
        if (!in["expires"].is_string())
            return fail("\"expires\" is not a text");
        out.expires = parseTime(in["expires"]);
        if (!out.expires->isValid())
            return fail("\"expires\" is not a time");
    }
    for (const auto& [name, value] : in["headers"].items()) {
        if (!value.is_string())
            return fail("a header value is not a text");
        out.headers.insert(fromUtf8(name), fromUtf8(value.get<std::string>()));
    }
    // Without this field the default false stands, and the body is handed out without unpacking.
    if (in.contains("isGzipped") && !in["isGzipped"].is_null()) {
        if (!in["isGzipped"].is_boolean())
            return fail("\"isGzipped\" is not a boolean");
        out.isGzipped = in["isGzipped"].get<bool>();
    }
    return out;
}

namespace {

// Reads the sidecar and, when asked, the body (gunzipped) of one entry under its lock. Pool thread: it touches
// no logger; a sidecar that cannot be read is described in `error`.
DiskEntry readEntry(const QString& binPath, const QString& metaPath, bool withBody, QString& error)
{
    DiskEntry entry;
    // The lock is keyed by the ".bin" path even while the sidecar is read. writeEntry and forget()
    // lock by the body's path too; a different key here would let them run in between.
    KeyLock lock(binPath);
    // A missing sidecar is an ordinary miss and leaves `error` empty, so read() logs nothing for
    // it.
    if (QFile::exists(metaPath)) {
        std::optional<CacheMetadata> metadata;
        if (auto bytes = readWholeFile(metaPath, &error)) {
            // The final false makes a syntax error come back as a discarded value instead of an
            // exception.
            const json parsed = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
            if (parsed.is_discarded()) {
                error = QStringLiteral("not JSON");
            } else {
                metadata = CacheMetadata::fromJson(parsed, &error);
            }
        }
        if (metadata)
            error.clear();
        entry.metadata = std::move(metadata);
    }
    entry.bodyExists = QFile::exists(binPath);
    // The body is read only with valid metadata, since isGzipped decides whether it must be
    // unpacked. If the read fails, body stays empty and ensure() downloads the entry again.
    if (entry.metadata && entry.bodyExists && withBody) {
        entry.body = readWholeFile(binPath);
        if (entry.body && entry.metadata->isGzipped)
            entry.body = gunzipOrRaw(std::move(*entry.body));
    }
    return entry;
}

// Replaces an entry's files under its lock; pool thread. The old sidecar goes first and the new one comes last,
// so a crash or a concurrent reader never pairs the new body with the old metadata (no sidecar reads as a miss).
// A body that came plain under a gzip label is gzipped on the way. Answers the stored size, or the error text.
std::variant<qint64, QString> writeEntry(PartFile& body, const QString& metaPath, const std::string& metaText,
                                         bool gzipIt)
{
    KeyLock lock(body.path());
    QFile::remove(metaPath);
    qint64 stored = body.size();
    if (gzipIt) {
        // The compressed copy gets a part file of its own for the same target. The plain part is
        // the input of gzipFileInto, so it can be discarded only after that has succeeded, and
        // only the compressed one is committed.
        PartFile gzipped(body.path());
        if (auto error = gzipFileInto(body.partPath(), gzipped))
            return *error;
        body.discard();
        stored = gzipped.size();
        if (auto error = gzipped.commit())
            return *error;
    } else if (auto error = body.commit()) {
        return *error;
    }
    if (auto error = replaceFileAtomically(metaPath, QByteArrayView(metaText.data(), qsizetype(metaText.size()))))
        return *error;
    return stored;
}

}  // namespace

// The logger, clock and network manager are held by reference and must outlive the cache. The
// coroutines below keep using this object after each suspension, so it must outlive them as well.
struct HttpCache::Impl {
    const Logger& logger;
    const glaze::Clock& clock;
    QNetworkAccessManager& network;
    QString directory;  // remembered once made
    DownloadCeilings ceilings;
    std::shared_ptr<const glaze::Scope> scope;  // null: the cache belongs to no window

    struct Paths {
        QString bin;
        QString meta;
    };

    // Both names share one key: K gives "K.bin" and "K.meta.json". forget() derives the second
    // name from the first, so the suffixes must change together. Throws CacheError when the
    // directory cannot be made.
    Paths pathsFor(const QString& url)
    {
        const QString key = cacheKey(url);
        const QDir dir(ensureDirectory());
        return {dir.filePath(key + QStringLiteral(".bin")), dir.filePath(key + QStringLiteral(".meta.json"))};
    }

    // Only a success is remembered; after a failure the next call tries again.
    QString ensureDirectory()
    {
        if (!directory.isEmpty())
            return directory;
        QString error;
        bool created = false;
        const auto made = ccacheSubdirectory(QStringLiteral("http_cache"), &error, &created);
        if (!made)
            throw CacheError(CacheError::Kind::storage, error);
        if (created)
            logger.logI(QStringLiteral("📁 Created HTTP cache directory: ") + *made);
        directory = *made;
        return directory;
    }

    // The address as log lines, error texts and the sidecar may show it.
    static QString shownAddress(const QString& url, AddressShown shown)
    {
        return shown == AddressShown::hidden ? QStringLiteral("****") : maskCredentials(url);
    }

    // Runs readEntry as a compute job and logs its error text here, after the wait. The job copies
    // the paths instead of referring to the caller's frame, because it runs on another thread
    // while this coroutine is suspended.
    QCoro::Task<DiskEntry> read(const QString& url, const Paths& paths, bool withBody, AddressShown shown)
    {
        auto job = [bin = paths.bin, meta = paths.meta, withBody] {
            QString error;
            DiskEntry entry = readEntry(bin, meta, withBody, error);
            return std::make_pair(std::move(entry), std::move(error));
        };
        auto reading = glaze::withinScope(scope, glaze::compute(std::move(job)));
        auto [entry, error] = co_await std::move(reading);
        if (!error.isEmpty())
            logger.logI(QStringLiteral("⚠️ Cache read error for %1: %2").arg(shownAddress(url, shown), error));
        // A structured binding is not moved implicitly on return; without std::move the body would
        // be taken as an lvalue.
        co_return std::move(entry);
    }

    QCoro::Task<Revalidation> revalidate(const QString& url, const QString& etag, const HttpHeaders& headers,
                                         AddressShown shown)
    {
        HttpHeaders conditional;
        // The tag goes back exactly as the server sent it, quotes and weak prefix included, since
        // the server compares it with its own.
        conditional.insert(QStringLiteral("If-None-Match"), etag);
        // No Accept-Encoding of our own: the network manager then asks for gzip and inflates by itself. A changed
        // body is not read here: the download that follows fetches it.
        auto asking = fetchReplyHeaders(network, makeCacheRequest(url, conditional, headers));
        const FetchedReply reply = co_await std::move(asking);
        if (!reply.reachedServer()) {
            logger.logI(QStringLiteral("⚠️ Conditional request failed for %1: %2")
                            .arg(shownAddress(url, shown), hideAddress(reply.networkError, url)));
            co_return Revalidation::unreachable;
        }
        // Any status other than 304, be it 200 or 500, counts as changed and sends ensure() on to
        // download(), which accepts only 200.
        co_return reply.status == 304 ? Revalidation::notModified : Revalidation::changed;
    }

    // Downloads the body into the entry's files, written to disk as it arrives.
    QCoro::Task<> download(const QString& url, const HttpHeaders& headers, const Paths& paths, AddressShown shown,
                           DownloadKind kind)
    {
        // Worked out once, because the same shown form goes into the log lines, the status error
        // and the sidecar's "url".
        const QString address = shownAddress(url, shown);
        logger.logI(QStringLiteral("⬇️ Downloading fresh: ") + address);
        HttpHeaders gzipOnly;
        gzipOnly.insert(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
        try {
            // Shared with the write job below, so that the part file still exists while the job
            // uses it, even if this coroutine's frame is destroyed during the wait.
            auto part = std::make_shared<PartFile>(paths.bin);
            if (!part->error().isEmpty())
                throw CacheError(CacheError::Kind::storage, part->error());
            // Our own Accept-Encoding switches the network manager's inflation off: compressed bodies stay compressed.
            auto fetching =
                fetchReplyToFile(network, makeCacheRequest(url, headers, gzipOnly), ceilings.of(kind), *part);
            const FetchedReply reply = co_await std::move(fetching);
            if (!reply.reachedServer()) {
                // The network layer's text may quote the address.
                const QString text = shown == AddressShown::hidden ? hideAddress(reply.networkError, url)
                                                                   : maskCredentials(reply.networkError);
                throw CacheError(CacheError::Kind::network, text);
            }
            // Only 200 stands for a whole new body. An error page has gone no further than the
            // part file at this point, so throwing here leaves the stored entry untouched.
            if (reply.status != 200) {
                throw CacheError(CacheError::Kind::httpStatus,
                                 QStringLiteral("HTTP %1: %2").arg(reply.status).arg(address), reply.status);
            }
            CacheMetadata metadata;
            // The first bytes of the body decide, not the header, so the flag describes what the
            // file really holds: a gzip file sent without a Content-Encoding is still marked as
            // gzip.
            metadata.isGzipped = isGzip(part->head());
            // True only for a gzip label on a plain payload, which is then packed before it is
            // stored. A labelled gzip payload is kept as it came, and a plain one without the
            // label stays plain.
            const bool gzipIt = reply.contentEncoding.toLower().contains(QStringLiteral("gzip")) && !metadata.isGzipped;
            if (gzipIt) {
                logger.logI(QStringLiteral(
                    "⚠️ HTTP cache: server declared gzip but payload was not compressed — re-encoding locally"));
                metadata.isGzipped = true;
            }
            // Read once, after the body has arrived, so that the expiry and cachedAt are based on
            // the same moment.
            const QDateTime now = clock.now();
            metadata.url = address;
            // An empty tag is left out, because ensure() takes any tag present as a reason to ask
            // the server.
            if (!reply.etag.isEmpty())
                metadata.etag = reply.etag;
            metadata.expires = expiryFromHeaders(reply.cacheControl, reply.expires, now, kDefaultFreshSeconds);
            metadata.cachedAt = now;
            // The sidecar text is built before the job starts, and the job owns copies of all it
            // needs.
            auto writing = glaze::withinScope(
                scope, glaze::compute([part, meta = paths.meta, metaText = metadata.toJson().dump(), gzipIt] {
                    return writeEntry(*part, meta, metaText, gzipIt);
                }));
            const std::variant<qint64, QString> written = co_await std::move(writing);
            // The job returns its failure as text; it becomes an exception here so that the
            // handler below logs it like the others.
            if (const QString* error = std::get_if<QString>(&written))
                throw CacheError(CacheError::Kind::storage, *error);
            // The size is that of the stored file, after any local compression: 1536 bytes show as
            // 1.5 KB.
            logger.logI(QStringLiteral("💾 Cached: %1 (%2 KB, expires: %3)")
                            .arg(address,
                                 QString::number(static_cast<double>(std::get<qint64>(written)) / 1024.0, 'f', 1),
                                 formatCacheTime(*metadata.expires)));
        } catch (const CacheError& error) {
            // Only CacheError is logged; other exceptions pass through unlogged. The bare throw
            // keeps the error's kind and HTTP status for the caller.
            logger.logI(QStringLiteral("HTTP cache: download failed for %1 -> %2").arg(address, error.message()));
            throw;
        }
    }

    // Makes sure the entry is on disk and fresh; answers the body (gunzipped) when the caller wants it.
    QCoro::Task<QByteArray> ensure(const QString& url, const HttpHeaders& headers, bool wantBody, AddressShown shown,
                                   DownloadKind kind)
    {
        // Lives in this frame because read() and download() take it by reference across their
        // waits.
        const Paths paths = pathsFor(url);
        auto reading = read(url, paths, wantBody, shown);
        DiskEntry entry = co_await std::move(reading);
        // A caller that wants only the path is content with the file's existence. One that wants
        // the text also needs the body to have been read, so a file that exists but cannot be read
        // counts as a miss.
        const bool usable =
            entry.metadata && entry.bodyExists && !entry.metadata->isExpired(clock.now()) && (!wantBody || entry.body);
        if (usable) {
            // Moves the body out of the entry, so it may run only once; each use below returns at
            // once.
            auto serve = [&]() -> QByteArray {
                return wantBody ? std::move(*entry.body) : QByteArray();
            };
            // Without a tag there is nothing to ask the server, so freshness alone decides and no
            // request is sent. With a tag, even a fresh entry costs one conditional request.
            if (!entry.metadata->etag) {
                logger.logI(QStringLiteral("✅ HTTP Cache HIT (valid): ") + shownAddress(url, shown));
                co_return serve();
            }
            auto revalidating = revalidate(url, *entry.metadata->etag, headers, shown);
            const Revalidation answer = co_await std::move(revalidating);
            if (answer == Revalidation::notModified) {
                logger.logI(QStringLiteral("✅ HTTP Cache HIT (304 Not Modified): ") + shownAddress(url, shown));
                co_return serve();
            }
            // The entry is still fresh by its own expiry: a server that cannot be reached does not void it.
            if (answer == Revalidation::unreachable)
                co_return serve();
        }
        // Reached for a missing, expired, unreadable or changed entry. An expired one is fetched
        // in full without a conditional request, and if that fails the exception goes to the
        // caller; the old body is not served instead.
        auto downloading = download(url, headers, paths, shown, kind);
        co_await std::move(downloading);
        if (!wantBody)
            co_return QByteArray();
        // The download went to the file piece by piece and never held the body whole, so the text
        // is read back, and unpacked if needed, from disk. The entry's lock is free between the
        // two steps, so the entry may have been dropped meanwhile; the check below covers that.
        auto rereading = read(url, paths, true, shown);
        DiskEntry stored = co_await std::move(rereading);
        if (!stored.body)
            throw CacheError(CacheError::Kind::storage,
                             QStringLiteral("Cannot read the cached file of %1").arg(shownAddress(url, shown)));
        co_return std::move(*stored.body);
    }
};

// The initialisers follow the field order of Impl. The directory starts empty and is made on first
// use, and there is no scope until setScope is called.
HttpCache::HttpCache(const Logger& logger, const glaze::Clock& clock, QNetworkAccessManager& network)
    : _impl(std::make_unique<Impl>(Impl{logger, clock, network, {}, kDownloadCeilings, nullptr}))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
HttpCache::~HttpCache() = default;

// The address and headers are taken by value so that they live in this coroutine's frame, since
// ensure() refers to them across its waits. A body that is not UTF-8 throws but stays stored;
// dropping it with forget() is left to the caller.
QCoro::Task<QString> HttpCache::downloadWithCache(QString url, HttpHeaders headers, AddressShown shown,
                                                  DownloadKind kind)
{
    auto ensuring = _impl->ensure(url, headers, true, shown, kind);
    const QByteArray bytes = co_await std::move(ensuring);
    auto text = decodeUtf8Strict(bytes);
    if (!text)
        throw notUtf8Error(url, shown);
    co_return *text;
}

// Passes wantBody as false, so the body is never loaded into memory. The path is computed again
// afterwards and is the same one, as it depends only on the directory and the address.
QCoro::Task<CachedFileInfo> HttpCache::downloadWithCachePath(QString url, HttpHeaders headers, AddressShown shown,
                                                             DownloadKind kind)
{
    auto ensuring = _impl->ensure(url, headers, false, shown, kind);
    co_await std::move(ensuring);
    co_return CachedFileInfo{_impl->pathsFor(url).bin};
}

// Skips both the stored entry and its tag, so the server is always asked for the full body.
QCoro::Task<CachedFileInfo> HttpCache::refreshWithCachePath(QString url, HttpHeaders headers, AddressShown shown,
                                                            DownloadKind kind)
{
    // The download writes a part file and puts it in place only once the body is whole. It holds the paths by
    // reference: they live in this frame.
    const Impl::Paths paths = _impl->pathsFor(url);
    auto downloading = _impl->download(url, headers, paths, shown, kind);
    co_await std::move(downloading);
    co_return CachedFileInfo{paths.bin};
}

// Looked up when a disk job starts, so set it before the first call that it should cover.
void HttpCache::setScope(std::shared_ptr<const glaze::Scope> scope)
{
    _impl->scope = std::move(scope);
}

// The ceiling for a kind is looked up as a download starts, so a change applies to later downloads
// and not to one already running.
void HttpCache::setCeilings(const DownloadCeilings& ceilings)
{
    _impl->ceilings = ceilings;
}

// Goes through pathsFor, so it may create the cache directory and can throw CacheError.
void HttpCache::forget(const QString& url)
{
    forget(CachedFileInfo{_impl->pathsFor(url).bin});
}

void HttpCache::forget(const CachedFileInfo& file)
{
    // A path without the suffix is ignored: the sidecar's name could not be derived from it, and
    // an unrelated file must not be deleted.
    if (!file.path.endsWith(QStringLiteral(".bin")))
        return;
    // Drops the four characters of ".bin": "abc.bin" becomes "abc.meta.json".
    const QString meta = file.path.chopped(4) + QStringLiteral(".meta.json");
    KeyLock lock(file.path);
    // The sidecar first: without it the entry reads as a miss even if the body cannot be removed.
    QFile::remove(meta);
    QFile::remove(file.path);
}

// Static and without a logger, so it uses nothing that is tied to one thread. If the directory is
// unavailable it returns silently.
void HttpCache::forgetAddresses(const QStringList& urls)
{
    const std::optional<QString> made = ccacheSubdirectory(QStringLiteral("http_cache"));
    if (!made)
        return;
    // Builds the ".bin" path the same way as pathsFor; the two must stay in step, or the entries
    // would not be found.
    const QDir dir(*made);
    for (const QString& url : urls)
        forget(CachedFileInfo{dir.filePath(cacheKey(url) + QStringLiteral(".bin"))});
}

// Static, so that code reading the ".bin" file by itself can raise the same error as
// downloadWithCache.
CacheError HttpCache::notUtf8Error(const QString& url, AddressShown shown)
{
    return CacheError(CacheError::Kind::format,
                      QStringLiteral("Body of %1 is not valid UTF-8").arg(Impl::shownAddress(url, shown)));
}

// Uses the real address, not the masked one, so two addresses that differ only in their
// credentials get separate entries. Request headers play no part: calls with the same address and
// different headers share one entry.
QString HttpCache::cacheKey(const QString& url)
{
    return md5Hex(url);
}

QString HttpCache::directory()
{
    return _impl->ensureDirectory();
}

}  // namespace korvid::simple_http_cache
