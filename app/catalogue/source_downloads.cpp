/*
 * Gives each source a network manager that can be shut for good, with both of its downloaders
 * built on it.
 */
#include "app/catalogue/source_downloads.h"

#include <QNetworkReply>

namespace korvid {

void StoppableNetwork::stopAll()
{
    // Set before the aborts, so that a request started by a handler of an aborted reply is aborted
    // too.
    _stopped = true;
    for (QNetworkReply* reply : findChildren<QNetworkReply*>())
        reply->abort();
}

QNetworkReply* StoppableNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                               QIODevice* outgoingData)
{
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    if (_stopped)
        reply->abort();
    return reply;
}

SourceDownloads::SourceDownloads(const Logger& logger, const glaze::Clock& clock, const DownloadCeilings& ceilings)
    : httpCache(logger, clock, network), freshFiles(logger, clock, network)
{
    httpCache.setCeilings(ceilings);
    freshFiles.setCeilings(ceilings);
}

}  // namespace korvid
