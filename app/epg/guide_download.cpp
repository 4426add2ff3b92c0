/*
 * Turns a guide's address into a local file path, asking the server on each fetch and falling back
 * on the copy kept from an earlier one. The address is hashed into a base path, and two files hang
 * off it: the guide itself and a small JSON file with its validators. A fetch reads the validators
 * to make the request conditional, streams the body into a part file, then picks its result from
 * the status: 304 serves the copy, 200 finishes on the thread pool, and the rest fails unless the
 * server was never reached and a copy exists. Forgetting an address derives the same base path, so
 * both must keep using the same endings.
 */
#include "app/epg/guide_download.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_directories.h"
#include "app/caches/cache_error.h"
#include "app/caches/http_cache.h"
#include "app/caches/http_fetch.h"
#include "app/foundation/log/logger.h"
#include "glaze/compute.h"
#include "glaze/wait_abandoned.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <memory>

namespace korvid {

namespace {

// The validators the server gave with the stored copy.
struct Validators {
    // An empty value means there is none to send, and the matching request header is then left
    // out.
    QByteArray etag;
    QByteArray lastModified;
};

Validators readValidators(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON parses to an empty object, so a damaged file gives two empty
    // validators and the next request is simply unconditional.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return {object.value(QStringLiteral("etag")).toString().toUtf8(),
            object.value(QStringLiteral("lastModified")).toString().toUtf8()};
}

void writeValidators(const QString& path, const Validators& validators)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees the old
    // validators or the new ones, not half of them.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QJsonObject object;
    // Empty values are stored too, so a reply without an entity tag clears the one left from the
    // previous copy.
    object.insert(QStringLiteral("etag"), QString::fromUtf8(validators.etag));
    object.insert(QStringLiteral("lastModified"), QString::fromUtf8(validators.lastModified));
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit();
}

const QString kGuideEnding = QStringLiteral(".xml");
const QString kValidatorsEnding = QStringLiteral(".validators.json");

// The download folder's path of the guide at address without its ending: named by a digest, since the address
// may carry a password.
std::optional<QString> fileBase(const QString& address, QString* error = nullptr)
{
    const std::optional<QString> directory = ccacheSubdirectory(QStringLiteral("epg_downloads"), error);
    if (!directory)
        return std::nullopt;
    return QDir(*directory).filePath(simple_http_cache::HttpCache::cacheKey(address));
}

}  // namespace

void GuideDownload::forget(const QString& address)
{
    const std::optional<QString> base = fileBase(address);
    if (!base)
        return;
    // The guide goes first: should the second removal fail, the leftover validators are ignored,
    // as they are read only when a copy exists.
    QFile::remove(*base + kGuideEnding);
    QFile::remove(*base + kValidatorsEnding);
}

// The logger is kept by reference and must outlive this object.
GuideDownload::GuideDownload(const Logger& logger, qint64 ceiling) : _logger(logger), _ceiling(ceiling) {}

GuideDownload::~GuideDownload() = default;

// The address is taken by value so that the coroutine owns it across its suspensions.
QCoro::Task<GuideFetch> GuideDownload::fetch(QString address)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    QString error;
    const std::optional<QString> base = fileBase(address, &error);
    if (!base) {
        _logger.logW(QStringLiteral("Guide download: no download folder: ") + error);
        co_return GuideFetch{std::nullopt, true};
    }
    const QString filePath = *base + kGuideEnding;
    const QString validatorsPath = *base + kValidatorsEnding;
    const bool haveCopy = QFile::exists(filePath);

    QNetworkRequest request{QUrl(address)};
    // Limits the time without any transferred bytes, not the whole download: a slow guide may take
    // far longer than 30 seconds.
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Without the copy a 304 would leave nothing to serve, so validators that outlived their guide
    // must not be sent.
    if (haveCopy) {
        const Validators known = readValidators(validatorsPath);
        if (!known.etag.isEmpty())
            request.setRawHeader("If-None-Match", known.etag);
        if (!known.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", known.lastModified);
    }

    // The body goes to a part beside the copy as it arrives and replaces the copy only when it arrived whole.
    // Shared with the flush on the thread pool, which may outlast this download.
    const auto part = std::make_shared<PartFile>(filePath);
    FetchedReply reply;
    try {
        auto fetching = fetchReplyToFile(_network, request, _ceiling, *part);
        reply = co_await std::move(fetching);
    } catch (const CacheError& failure) {
        _logger.logW(QStringLiteral("Guide download failed: ") + failure.message());
        co_return GuideFetch{std::nullopt, failure.kind() != CacheError::Kind::tooLarge};
    }
    if (reply.status == 304 && haveCopy) {
        _logger.logI(QStringLiteral("Guide download: not modified; using the stored copy"));
        co_return GuideFetch{filePath, true};
    }
    if (reply.status == 200) {
        // Flushing a guide of a hundred megabytes waits on the disk for tens of milliseconds and more: on the pool.
        auto committing = glaze::compute(
            [part, validatorsPath, validators = Validators{reply.etag.toLatin1(), reply.lastModified.toLatin1()}] {
                if (part->commit())
                    return false;
                writeValidators(validatorsPath, validators);
                return true;
            });
        const bool written = co_await std::move(committing);
        // The object may have gone during the wait, so this check must come before the next use of
        // a member such as the logger.
        if (lifetime.ended())
            throw glaze::WaitAbandoned();
        if (!written) {
            _logger.logW(QStringLiteral("Guide download: could not write the guide file"));
            co_return GuideFetch{std::nullopt, true};
        }
        co_return GuideFetch{filePath, true};
    }
    // Only silence from the server lets the copy stand in: an HTTP 500 skips this branch and gives
    // no file, even with a copy on disk.
    if (!reply.reachedServer() && haveCopy) {
        _logger.logW(QStringLiteral("Guide download: server unreachable (%1); using the stored copy")
                         .arg(_logger.mask(reply.networkError)));
        co_return GuideFetch{filePath, true};
    }
    _logger.logW(!reply.reachedServer() ? QStringLiteral("Guide download failed: ") + _logger.mask(reply.networkError)
                                        : QStringLiteral("Guide download failed: HTTP %1").arg(reply.status));
    co_return GuideFetch{std::nullopt, true};
}

}  // namespace korvid
