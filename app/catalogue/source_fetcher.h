#pragma once

#include "app/caches/download_ceiling.h"
#include "app/caches/http_cache.h"
#include "app/catalogue/catalogue_record.h"
#include "app/sources/tuner_address.h"

#include "glaze/value.h"

#include <QString>

#include <QCoroTask>

#include <functional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
}

namespace korvid {

class CategoryNameCache;
class FileCacheManager;
class Logger;

// What the catalogue worker's source tasks use of their thread. Worker thread only.
struct SourceFetchContext {
    const Logger& logger;
    const glaze::Clock& clock;
    simple_http_cache::HttpCache& httpCache;
    QNetworkAccessManager& network;
    CategoryNameCache& categoryNames;
    // The always-fresh file store (tuner discovery).
    FileCacheManager& freshFiles;
    // The tuner maker's discovery service (a JSON list of devices with "DeviceID" and "LocalIP"); its addresses
    // are believed only when it is reached over HTTPS.
    QString hdhomerunDiscoveryUrl;
    // Sends a message to the GUI thread (the device update found by discovery).
    std::function<void(glaze::Value)> send;
    // What the downloads that go past the caches (a tuner's lineup) may bring.
    DownloadCeilings ceilings = kDownloadCeilings;
    // Where the tuners' ports are reached.
    homerun::TunerEndpoints tunerEndpoints{};
};

// One request's settings that every source task reads.
struct SourceFetchRequest {
    bool categoriesOnly = false;
    glaze::ValueMap hdhomerunMap;  // device id -> device information with "LocalIP"
};

// Fetches one source (its short-key record) into its catalogue record or its error record: Xtream accounts with
// retries and the adult filter, M3U playlists and HDHomeRun tuners. Never throws: every failure becomes the
// record's error or an absent part.
QCoro::Task<CatalogueRecord> fetchSource(SourceFetchContext& ctx, const SourceFetchRequest& request, QString name,
                                         glaze::ValueMap details);

}  // namespace korvid
