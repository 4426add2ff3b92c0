#pragma once

#include <QtGlobal>

#include <vector>

namespace korvid::vod_proxy {

// Nothing is fetched further than this ahead of the slowest reader.
inline constexpr qint64 kAheadOfReaderBytes = 128LL * 1024 * 1024;

// Whether the chunk at start is worth fetching for these readers (their byte positions). With three or more
// readers (a player scanning the file) only chunks that hold a reader, or lie from 300 s of playback behind the
// slowest reader to 128 MiB ahead of it, are; with fewer, every chunk is.
[[nodiscard]] bool isWithinRelevanceWindow(qint64 start, const std::vector<qint64>& readers, qint64 bytesPerSecond);

}  // namespace korvid::vod_proxy
