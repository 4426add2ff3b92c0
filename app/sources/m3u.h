#pragma once

#include "app/caches/file_cache_manager.h"
#include "app/caches/http_headers.h"
#include "glaze/lifetime.h"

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

// What testing a playlist address on the GUI thread uses: the window's logger, its general file cache with the
// window's default request headers, its clock, and its alive token. GUI thread only.
struct M3uTestContext {
    const Logger& logger;
    CCacheManager& cache;
    HttpHeaders headers;
    const glaze::Clock& clock;
    // Ends when the window closes (this context with it): a test stops at its next wait.
    glaze::Lifetime::Watch lifetime;
};

// Tells the add-source form whether a playlist address works: the empty text when it holds at least one entry,
// else a message for the user (the address never appears in it). The body is downloaded to the cache's file and
// read from there a chunk at a time on the thread pool, never held whole and no entry kept. A test whose window
// closed meanwhile answers the empty text, which nobody reads.
QCoro::Task<QString> testM3U(M3uTestContext& ctx, QString url);

}  // namespace korvid::m3u
