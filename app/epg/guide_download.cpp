#include "app/epg/guide_download.h"

#include "app/caches/cache_directories.h"
#include "app/caches/http_cache.h"
#include "app/foundation/log/logger.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>
#include <QScopeGuard>

#include <memory>

namespace korvid {

namespace {

// The validators the server gave with the stored copy.
struct Validators {
    QByteArray etag;
    QByteArray lastModified;
};

Validators readValidators(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return {object.value(QStringLiteral("etag")).toString().toUtf8(),
            object.value(QStringLiteral("lastModified")).toString().toUtf8()};
}

void writeValidators(const QString& path, const Validators& validators)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QJsonObject object;
    object.insert(QStringLiteral("etag"), QString::fromUtf8(validators.etag));
    object.insert(QStringLiteral("lastModified"), QString::fromUtf8(validators.lastModified));
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace

GuideDownload::GuideDownload(const Logger& logger) : _logger(logger) {}

QCoro::Task<std::optional<QString>> GuideDownload::fetch(QString address)
{
    QString error;
    const std::optional<QString> directory = ccacheSubdirectory(QStringLiteral("epg_downloads"), &error);
    if (!directory) {
        _logger.logW(QStringLiteral("Guide download: no download folder: ") + error);
        co_return std::nullopt;
    }
    const QString base = QDir(*directory).filePath(simple_http_cache::HttpCache::cacheKey(address));
    const QString filePath = base + QStringLiteral(".xml");
    const QString validatorsPath = base + QStringLiteral(".validators.json");
    const bool haveCopy = QFile::exists(filePath);

    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (haveCopy) {
        const Validators known = readValidators(validatorsPath);
        if (!known.etag.isEmpty())
            request.setRawHeader("If-None-Match", known.etag);
        if (!known.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", known.lastModified);
    }

    // The body goes to a temporary file beside the copy and replaces it only when it arrived whole.
    auto part = std::make_shared<QSaveFile>(filePath);
    bool writing = false;
    bool writeFailed = false;
    // The manager owns the reply (it dies with the window); the frame deletes it when done.
    QNetworkReply* reply = _network.get(request);
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    // Unbounded by default: while the GUI thread is busy the network layer would hold the rest of the guide.
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, raw = reply] {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 || writeFailed) {
            raw->readAll();
            return;
        }
        if (!writing) {
            writing = part->open(QIODevice::WriteOnly);
            writeFailed = !writing;
        }
        if (writing && part->write(raw->readAll()) < 0)
            writeFailed = true;
    });
    co_await qCoro(reply).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 304 && haveCopy) {
        part->cancelWriting();
        _logger.logI(QStringLiteral("Guide download: not modified; using the stored copy"));
        co_return filePath;
    }
    if (status == 200 && reply->error() == QNetworkReply::NoError && !writeFailed) {
        if (!writing && !part->open(QIODevice::WriteOnly)) {
            _logger.logW(QStringLiteral("Guide download: could not write the guide file"));
            co_return std::nullopt;
        }
        part->write(reply->readAll());
        if (!part->commit()) {
            _logger.logW(QStringLiteral("Guide download: could not write the guide file"));
            co_return std::nullopt;
        }
        writeValidators(validatorsPath, {reply->rawHeader("ETag"), reply->rawHeader("Last-Modified")});
        co_return filePath;
    }
    part->cancelWriting();
    if (status == 0 && haveCopy) {
        _logger.logW(QStringLiteral("Guide download: server unreachable (%1); using the stored copy")
                         .arg(_logger.mask(reply->errorString())));
        co_return filePath;
    }
    _logger.logW(status == 0 ? QStringLiteral("Guide download failed: ") + _logger.mask(reply->errorString())
                             : QStringLiteral("Guide download failed: HTTP %1").arg(status));
    co_return std::nullopt;
}

}  // namespace korvid
