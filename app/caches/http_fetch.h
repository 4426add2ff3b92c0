#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

class QNetworkAccessManager;

namespace korvid {

// What one GET brought back: an HTTP status with its headers and body, or a network failure (status 0).
struct FetchedReply {
    int status = 0;        // 0 when no HTTP reply arrived
    QString networkError;  // why no reply arrived (empty when status is set)
    QByteArray body;
    QString etag;
    QString cacheControl;
    QString expires;
    QString contentEncoding;

    bool reachedServer() const { return status != 0; }
    bool operator==(const FetchedReply&) const = default;
};

// Sends the GET on the calling thread's network manager and waits for the whole reply without blocking.
QCoro::Task<FetchedReply> fetchReply(QNetworkAccessManager& network, QNetworkRequest request);

}  // namespace korvid
