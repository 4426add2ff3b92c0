#pragma once

#include "app/foundation/provider_details.h"
#include "app/onboarding/free_streams_catalogue.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {
class FileCacheManager;
class Logger;
}  // namespace korvid

namespace korvid::onboarding {

// Where the free-streams index lives: a code-hosting service's contents interface and the community project's
// repository. Configuration (the build's KORVID_FREE_STREAMS_* cache variables; see free_streams_config.h).
struct FreeStreamsIndexConfig {
    QString apiBase;  // "https://api.example.org", no trailing slash
    QString owner;
    QString repository;
    [[nodiscard]] QString listingUrl() const;
    bool operator==(const FreeStreamsIndexConfig&) const = default;
};

// Only web addresses are downloaded: a playlist link from the index may not point at local files or other schemes.
[[nodiscard]] bool isDownloadableAddress(const QString& address);

// Turns the free-streams index (the contents listing of the project's "streams" folder) into the browser's
// catalogue. No state between loads; GUI thread only; the cache, clock, logger and tables outlive its calls.
class FreeStreamsRepository {
public:
    static constexpr int kMaxAttempts = 3;

    FreeStreamsRepository(FileCacheManager& cache, const glaze::Clock& clock, const Logger& logger,
                          const FreeStreamsTables& tables, FreeStreamsIndexConfig config);

    // Fails (std::runtime_error) with the user-facing text of what went wrong.
    QCoro::Task<FreeStreamsResult> load(LocaleCodes given, LocaleCodes platform);
    // The listing's text, from the cache while fresh; three attempts, 500 ms and 1000 ms apart.
    QCoro::Task<QString> getJsonWithCache();
    // Looks like a usable JSON reply: bracketed, not an HTML page, not a rate-limit answer (which is logged).
    static bool isValidJson(const QString& text, const Logger& logger);

    // A source's playlist address equals `downloadUrl` (never for an empty one).
    static bool isPlaylistSaved(const ProviderRegistry& registry, const QString& downloadUrl);
    // The name of the first such source in registry order.
    static std::optional<QString> getSavedProviderName(const ProviderRegistry& registry, const QString& downloadUrl);

private:
    FileCacheManager& _cache;
    const glaze::Clock& _clock;
    const Logger& _logger;
    const FreeStreamsTables& _tables;
    FreeStreamsIndexConfig _config;
};

}  // namespace korvid::onboarding
