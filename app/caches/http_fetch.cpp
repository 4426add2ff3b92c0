#include "app/caches/http_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <memory>

namespace korvid {

QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    FetchedReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are of the connection or proxy (reset, time-out, refused): a status that arrived before
    // them came with a partial body, so the reply counts as not received.
    const bool connectionFailed = reply->error() != QNetworkReply::NoError && static_cast<int>(reply->error()) < 200;
    if (!status.isValid() || connectionFailed) {
        result.networkError = reply->errorString();
        co_return result;
    }
    result.status = status.toInt();
    result.body = reply->readAll();
    result.etag = QString::fromLatin1(reply->rawHeader("ETag"));
    result.cacheControl = QString::fromLatin1(reply->rawHeader("Cache-Control"));
    result.expires = QString::fromLatin1(reply->rawHeader("Expires"));
    result.contentEncoding = QString::fromLatin1(reply->rawHeader("Content-Encoding"));
    co_return result;
}

}  // namespace korvid
