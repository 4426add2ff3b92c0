/*
 * Keeps fetching near the slowest reader once several readers are spread over a file.
 */
#include "app/vod_proxy/relevance_window.h"

#include "app/vod_proxy/chunk_grid.h"

#include <algorithm>

namespace korvid::vod_proxy {
namespace {

constexpr qint64 kBehindSeconds = 300;

}  // namespace

bool isWithinRelevanceWindow(qint64 start, const std::vector<qint64>& readers, qint64 bytesPerSecond)
{
    // Without a known byte rate, seconds cannot be turned into bytes, so no chunk is ruled out.
    if (readers.size() < 3 || bytesPerSecond <= 0)
        return true;
    const qint64 end = start + chunkSizeFor(start) - 1;
    if (std::any_of(readers.begin(), readers.end(), [&](qint64 at) { return at >= start && at <= end; }))
        return true;
    const qint64 lowest = *std::min_element(readers.begin(), readers.end());
    // At 1,000,000 bytes per second the window opens 300,000,000 bytes behind the slowest reader.
    const qint64 from = std::max<qint64>(lowest - kBehindSeconds * bytesPerSecond, 0);
    return start >= from && start <= lowest + kAheadOfReaderBytes;
}

}  // namespace korvid::vod_proxy
