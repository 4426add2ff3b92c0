#pragma once

#include "app/caches/file_cache_manager.h"
#include "app/caches/http_headers.h"
#include "app/foundation/records/provider_data.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::m3u {

// What loading a playlist on the GUI thread uses: the window's logger (its toast layer shows download failures),
// its catalogue, its general file cache with the window's default request headers, its clock, and its alive
// token. GUI thread only: the catalogue belongs to it.
struct M3uLoadContext {
    const Logger& logger;
    ProviderData& catalogue;
    CCacheManager& cache;
    HttpHeaders headers;
    const glaze::Clock& clock;
    // Expires when the window closes (this context with it): a load stops at its next wait. Required: a load
    // without a live token stops at its first wait.
    std::weak_ptr<const void> alive;
};

// Loads the playlist of source `providerName` into the catalogue. A failed download is logged and shown as a
// short toast with the address hidden, and leaves the catalogue as it was. A playlist the reader refuses throws
// PlaylistError before anything of the source is replaced.
QCoro::Task<> doM3u(M3uLoadContext& ctx, QString url, QString providerName);

// Replaces the source's live categories and channels with those of `text` (the shared playlist numbering),
// yielding to the event loop every 10 categories. Throws PlaylistError, leaving the catalogue untouched.
QCoro::Task<> parseM3u(M3uLoadContext& ctx, QString text, QString providerName);

// Tells the add-source form whether a playlist address works: the empty text when it holds at least one entry,
// else a message for the user (the address never appears in it).
QCoro::Task<QString> testM3U(M3uLoadContext& ctx, QString url);

}  // namespace korvid::m3u
