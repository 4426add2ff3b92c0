#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvid {

class PartFile;

// What one request brought back: an HTTP status with its headers and body, or a network failure (status 0).
struct FetchedReply {
    int status = 0;        // 0 when no HTTP reply arrived
    QString networkError;  // why no reply arrived (empty when status is set)
    QByteArray body;       // only from fetchReply; the other fetches leave it empty
    QString reason;        // the status line's reason phrase
    QString etag;
    QString cacheControl;
    QString expires;
    QString lastModified;
    QString contentEncoding;

    bool reachedServer() const { return status != 0; }
    bool operator==(const FetchedReply&) const = default;
};

// Whether a reply's body ended before the length its headers announced. Qt can end a reply whose connection closed
// mid-body as if the body were whole (when it meets the closed socket before the socket's error), so every fetch
// asks this and fails such a reply as a lost connection instead of keeping a cut body.
bool bodyCutShort(int status, const QByteArray& contentEncoding, std::optional<qint64> announcedLength,
                  qint64 received);

// A request other than a bare GET: its verb and body, and what the caller does with the reply once it is sent (a time
// limit that aborts it, say: an aborted reply ends as a network failure).
struct FetchSend {
    QByteArray verb = QByteArrayLiteral("GET");
    QByteArray body;
    std::function<void(QNetworkReply&)> sent;
};

// The fetches send the request on the calling thread's network manager and wait for the reply without blocking. A
// body that passes `ceiling` bytes stops the download and throws a tooLarge CacheError that says so to the user.

// Keeps the body in memory: for small replies only.
QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling,
                                     FetchSend send = {});
// Writes the body to `part` as it arrives, holding at most a bounded buffer of it in memory; the caller commits or
// drops the part. A write that fails stops the download and throws a storage CacheError.
QCoro::Task<FetchedReply> fetchReplyToFile(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling,
                                           PartFile& part);
// Only the status and headers: a body that starts to arrive stops the download, unread.
QCoro::Task<FetchedReply> fetchReplyHeaders(QNetworkAccessManager& network, QNetworkRequest request);

}  // namespace korvid
