#pragma once

#include "app/caches/http_headers.h"
#include "app/onboarding/free_streams_catalogue.h"
#include "app/sources/m3u_playlist.h"

#include <QCoroTask>

#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class FileCacheManager;
class Logger;
}  // namespace korvid

namespace korvid::onboarding {

// The entries of a free playlist: downloaded through the cache (web addresses only) and read off the GUI thread;
// logs "Loaded <count> channels from <file> in <ms>ms". Throws with the text to show when it cannot.
// GUI thread; the cache, logger and clock outlive the call.
QCoro::Task<std::vector<m3u::PlaylistEntry>> loadFreePlaylistChannels(FileCacheManager& cache, const Logger& logger,
                                                                      const glaze::Clock& clock, HttpHeaders headers,
                                                                      FreeStreamsPlaylist playlist);

}  // namespace korvid::onboarding
