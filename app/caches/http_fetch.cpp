#include "app/caches/http_fetch.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_error.h"
#include "app/caches/download_ceiling.h"
#include "app/foundation/util/scoped_network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace korvid {

namespace {

// Room left past a body's end: the JSON readers look a little beyond the end of a text, and can then read the body
// where it is instead of copying it into a larger block.
constexpr qsizetype kSpareRoom = 64;
// The most of a body the network layer holds for a file at once: a busy thread then slows the download instead of
// letting it pile up in memory.
constexpr qint64 kFileReadBufferBytes = qint64{1} << 20;
// A fetch of the headers alone stops at the body's first bytes; until its stop lands the network layer takes no more
// of the body than this (an unbounded buffer took a stream in as fast as it came and held up the next request).
constexpr qint64 kHeadersReadBufferBytes = qint64{64} << 10;
// What one read moves from the network layer to a file.
constexpr qsizetype kFilePieceBytes = qsizetype{256} << 10;

// Moves what has arrived of the body out of the reply; answers how many bytes it took, or none to stop the
// download.
using Taker = std::function<std::optional<qint64>(QNetworkReply&)>;

struct Received {
    FetchedReply reply;
    bool stoppedByTaker = false;
};

QCoro::Task<Received> receive(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling, Taker take,
                              qint64 readBufferBytes, FetchSend send = {})
{
    QNetworkReply* sent =
        send.verb == "GET" ? network.get(request) : network.sendCustomRequest(request, send.verb, send.body);
    // The network manager deletes its replies when it goes; a frame unwound then must not touch this one.
    const QPointer<QNetworkReply> reply(sent);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    sent->setReadBufferSize(readBufferBytes);
    enum class Stop { none, taker, pastCeiling } stop = Stop::none;
    qint64 received = 0;
    auto onArrival = [&, r = sent] {
        if (stop != Stop::none)
            return;
        const std::optional<qint64> took = take(*r);
        if (!took)
            stop = Stop::taker;
        else if ((received += *took) > ceiling)
            stop = Stop::pastCeiling;
        // Not from inside the reply's own signal: the abort ends the wait below, which would resume this fetch there.
        if (stop != Stop::none)
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // The connection refers to this frame: it goes with it, also when the frame is destroyed mid-download.
    const QMetaObject::Connection arrivals = QObject::connect(sent, &QNetworkReply::readyRead, sent, onArrival);
    const auto forgetArrivals = qScopeGuard([&arrivals] { QObject::disconnect(arrivals); });
    if (send.sent)
        send.sent(*sent);
    co_await awaitReply(sent);
    if (stop == Stop::pastCeiling)
        throw CacheError(CacheError::Kind::tooLarge, ceilingPassedMessage(ceiling));
    Received result;
    result.stoppedByTaker = stop == Stop::taker;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are of the connection or proxy (reset, time-out, refused): a status that arrived before
    // them came with a partial body, so the reply counts as not received.
    const bool connectionFailed = reply->error() != QNetworkReply::NoError && static_cast<int>(reply->error()) < 200;
    if (!status.isValid() || (connectionFailed && !result.stoppedByTaker)) {
        result.reply.networkError = reply->errorString();
        co_return result;
    }
    onArrival();
    if (stop == Stop::pastCeiling)
        throw CacheError(CacheError::Kind::tooLarge, ceilingPassedMessage(ceiling));
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (!result.stoppedByTaker && bodyCutShort(status.toInt(), reply->rawHeader("Content-Encoding"),
                                               announced ? std::optional<qint64>(length) : std::nullopt, received)) {
        result.reply.networkError = QStringLiteral("Connection closed");
        co_return result;
    }
    result.reply.status = status.toInt();
    result.reply.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    result.reply.etag = QString::fromLatin1(reply->rawHeader("ETag"));
    result.reply.cacheControl = QString::fromLatin1(reply->rawHeader("Cache-Control"));
    result.reply.expires = QString::fromLatin1(reply->rawHeader("Expires"));
    result.reply.lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified"));
    result.reply.contentEncoding = QString::fromLatin1(reply->rawHeader("Content-Encoding"));
    co_return result;
}

}  // namespace

bool bodyCutShort(int status, const QByteArray& contentEncoding, std::optional<qint64> announcedLength, qint64 received)
{
    // A decoded body's length is not the announced one; a status without a body announces the entity's length.
    const bool bodyIsAnnounced = status >= 200 && status < 300 && status != 204 && contentEncoding.isEmpty();
    return bodyIsAnnounced && announcedLength && received < *announcedLength;
}

QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling,
                                     FetchSend send)
{
    QByteArray body;
    // The first arrival makes a block of the announced length (within the ceiling), so that the body is moved out
    // of the reply's buffer without growing it step by step.
    Taker take = [&body, ceiling](QNetworkReply& reply) -> std::optional<qint64> {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return 0;
        if (body.isEmpty()) {
            bool announced = false;
            const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
            body.reserve(std::min(std::max(announced ? length : 0, available), ceiling) + kSpareRoom);
        }
        const qsizetype at = body.size();
        body.resize(at + available);
        const qint64 read = std::max<qint64>(reply.read(body.data() + at, available), 0);
        body.resize(at + read);
        return read;
    };
    // Unbounded: the body is held whole anyway, and the ceiling bounds it.
    auto receiving = receive(network, std::move(request), ceiling, std::move(take), 0, std::move(send));
    Received received = co_await std::move(receiving);
    if (received.reply.reachedServer())
        received.reply.body = std::move(body);
    co_return std::move(received.reply);
}

QCoro::Task<FetchedReply> fetchReplyToFile(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling,
                                           PartFile& part)
{
    Taker take = [&part, piece = QByteArray(kFilePieceBytes, Qt::Uninitialized)](
                     QNetworkReply& reply) mutable -> std::optional<qint64> {
        qint64 took = 0;
        for (qint64 read; (read = reply.read(piece.data(), piece.size())) > 0; took += read) {
            if (!part.write(QByteArrayView(piece.constData(), read)))
                return std::nullopt;
        }
        return took;
    };
    auto receiving = receive(network, std::move(request), ceiling, std::move(take), kFileReadBufferBytes);
    Received received = co_await std::move(receiving);
    if (received.stoppedByTaker)
        throw CacheError(CacheError::Kind::storage, part.error());
    co_return std::move(received.reply);
}

QCoro::Task<FetchedReply> fetchReplyHeaders(QNetworkAccessManager& network, QNetworkRequest request)
{
    Taker stopAtBody = [](QNetworkReply&) -> std::optional<qint64> {
        return std::nullopt;
    };
    auto receiving = receive(network, std::move(request), std::numeric_limits<qint64>::max(), std::move(stopAtBody),
                             kHeadersReadBufferBytes);
    Received received = co_await std::move(receiving);
    co_return std::move(received.reply);
}

}  // namespace korvid
