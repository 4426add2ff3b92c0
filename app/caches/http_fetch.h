#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace korvid {

class PartFile;

// What one GET brought back: an HTTP status with its headers and body, or a network failure (status 0).
struct FetchedReply {
    int status = 0;        // 0 when no HTTP reply arrived
    QString networkError;  // why no reply arrived (empty when status is set)
    QByteArray body;       // only from fetchReply; the other fetches leave it empty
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

// The fetches send the GET on the calling thread's network manager and wait for the reply without blocking. A body
// that passes `ceiling` bytes stops the download and throws a tooLarge CacheError that says so to the user.

// Keeps the body in memory: for small replies only.
QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling);
// Writes the body to `part` as it arrives, holding at most a bounded buffer of it in memory; the caller commits or
// drops the part. A write that fails stops the download and throws a storage CacheError.
QCoro::Task<FetchedReply> fetchReplyToFile(QNetworkAccessManager& network, QNetworkRequest request, qint64 ceiling,
                                           PartFile& part);
// Only the status and headers: a body that starts to arrive stops the download, unread.
QCoro::Task<FetchedReply> fetchReplyHeaders(QNetworkAccessManager& network, QNetworkRequest request);

}  // namespace korvid
