#include "app/caches/http_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <algorithm>
#include <memory>

namespace korvid {

namespace {

// Room left past a body's end: the JSON readers look a little beyond the end of a text, and can then read the body
// where it is instead of copying it into a larger block.
constexpr qsizetype kSpareRoom = 64;
// An announced length is only a claim: the block made for it before the bytes arrive is bounded.
constexpr qint64 kLargestAnnouncedBlock = qint64(1) << 30;

// Moves what has arrived out of the reply's own buffer, so that a large body is never held twice: the first time
// into a block of the announced length.
void takeArrived(QNetworkReply& reply, QByteArray& body)
{
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return;
    if (body.isEmpty()) {
        bool announced = false;
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        body.reserve(std::min(std::max(announced ? length : 0, available), kLargestAnnouncedBlock) + kSpareRoom);
    }
    const qsizetype at = body.size();
    body.resize(at + available);
    const qint64 read = reply.read(body.data() + at, available);
    body.resize(at + std::max<qint64>(read, 0));
}

}  // namespace

QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // Shared with the connection, which may outlive this frame until the reply is deleted.
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [r = reply.get(), body] { takeArrived(*r, *body); });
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
    takeArrived(*reply, *body);
    result.body = std::move(*body);
    result.etag = QString::fromLatin1(reply->rawHeader("ETag"));
    result.cacheControl = QString::fromLatin1(reply->rawHeader("Cache-Control"));
    result.expires = QString::fromLatin1(reply->rawHeader("Expires"));
    result.contentEncoding = QString::fromLatin1(reply->rawHeader("Content-Encoding"));
    co_return result;
}

}  // namespace korvid
