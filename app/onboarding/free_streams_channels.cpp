/*
 * Turns a playlist's address into channel entries in three steps: check the address, get the text
 * through the cache, parse it on a pool thread. The awaiting caller gets the entries or an error
 * with displayable text.
 */
#include "app/onboarding/free_streams_channels.h"

#include "app/caches/cache_error.h"
#include "app/caches/file_cache_manager.h"
#include "app/foundation/log/logger.h"
#include "app/onboarding/free_streams_repository.h"
#include "glaze/clock.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <stdexcept>

namespace korvid::onboarding {

namespace {

// A big playlist is read off the GUI thread.
QFuture<std::vector<m3u::PlaylistEntry>> readInPool(QString text)
{
    // The closure owns the text, so the view into it stays valid while the pool thread parses.
    return QtConcurrent::run([text = std::move(text)] { return m3u::readPlaylist(QStringView(text)); });
}

}  // namespace

QCoro::Task<std::vector<m3u::PlaylistEntry>> loadFreePlaylistChannels(FileCacheManager& cache, const Logger& logger,
                                                                      const glaze::Clock& clock, HttpHeaders headers,
                                                                      FreeStreamsPlaylist playlist)
{
    // Taken before the download, so the logged time covers both fetching and parsing.
    const std::int64_t startMs = clock.monotonicMs();
    if (!isDownloadableAddress(playlist.downloadUrl))
        throw std::runtime_error("This playlist's address is not an http or https address, so it was not downloaded.");
    QString text;
    try {
        text = co_await cache.getFileAsString(playlist.downloadUrl, headers);
    } catch (const CacheError& error) {
        // A cache failure leaves as a runtime_error, so its message reaches the caller through
        // what().
        throw std::runtime_error(error.message().toStdString());
    }
    QFuture<std::vector<m3u::PlaylistEntry>> reading = readInPool(std::move(text));
    std::vector<m3u::PlaylistEntry> entries = co_await reading;
    logger.logI(QStringLiteral("Loaded %1 channels from %2 in %3ms")
                    .arg(entries.size())
                    .arg(playlist.fileName)
                    .arg(clock.monotonicMs() - startMs));
    co_return entries;
}

}  // namespace korvid::onboarding
