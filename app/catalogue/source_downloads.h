#pragma once

#include "app/caches/download_ceiling.h"
#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"

#include <QNetworkAccessManager>

namespace glaze {
class Clock;
}

namespace korvid {

class Logger;

// A network manager whose downloads can be stopped for good: the running ones are aborted, and any asked for later
// fails as it starts. Its thread only.
class StoppableNetwork final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    void stopAll();
    bool stopped() const { return _stopped; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    bool _stopped = false;
};

// Everything one source of a catalogue request downloads through, on a network manager of its own: a deadline that
// fails the source stops its downloads, and a retry cannot start them again. Worker thread only.
struct SourceDownloads {
    SourceDownloads(const Logger& logger, const glaze::Clock& clock, const DownloadCeilings& ceilings);

    StoppableNetwork network;
    simple_http_cache::HttpCache httpCache;
    NoCachePlainManager freshFiles;
};

}  // namespace korvid
