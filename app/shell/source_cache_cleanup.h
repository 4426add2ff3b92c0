#pragma once

#include "app/caches/file_cache_manager.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/provider_removal.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QString>

#include <QCoroTask>

namespace glaze {
class Clock;
class Scope;
}  // namespace glaze

namespace korvid::shell {

// The stores one clean-up goes through, with a log of their own: the clean-up's own objects, so that a window
// closing meanwhile leaves nothing they use behind. GUI thread.
struct CleanupStores {
    explicit CleanupStores(const glaze::Clock& clock);

    Logger log;
    QNetworkAccessManager network;
    CCacheManager files;
    json_metadata_cache::JsonMetadataCache metadata;
    UnifiedChunkCache chunks;
};

// Removes what the cache folder keeps for a deleted source: its processed entries (a guide left staged too), its
// cached series details, the stored replies of its addresses (lists, movie and series details, playlist) and its
// downloaded guide. Replies and guides of an address that a source of `remaining` also uses stay. Failures are
// logged to `log`, the window's: once the window's scope has ended the removal stops at its next wait with
// WaitAbandoned (start-up's look at the cache folder finds what it left). GUI thread.
QCoro::Task<void> removeSourceCaches(std::shared_ptr<const glaze::Scope> scope, const Logger& log,
                                     ProviderRegistry remaining, RemovedSource removed);

// Start-up's look at the cache folder: removes the processed entries, cached series details and downloaded guides
// that belong to no name of `registered` (the window's registry and the stored one). Returns the keys removed.
// What may belong to a registered source stays. Never throws. GUI thread.
QCoro::Task<QStringList> removeUnregisteredSourceCaches(const glaze::Clock& clock, const Logger& log,
                                                        ProviderRegistry registered);

}  // namespace korvid::shell
