#pragma once

#include <QString>
#include <QtGlobal>

namespace korvid::vod_proxy {

// MP4 files are cached in chunks aligned on file offsets: small ones where players probe the header, larger ones
// where they read on.
inline constexpr qint64 kSmallChunkBytes = 512 * 1024;
inline constexpr qint64 kLargeChunkBytes = 4 * 1024 * 1024;
inline constexpr qint64 kSmallChunkZoneBytes = 16 * 1024 * 1024;

// The first byte of the chunk that holds offset.
[[nodiscard]] qint64 chunkStartFor(qint64 offset);
// The nominal size of the chunk that starts at start (the file's last chunk may be shorter).
[[nodiscard]] qint64 chunkSizeFor(qint64 start);
// "chunk_<start, 16 digits>.bin".
[[nodiscard]] QString chunkFileName(qint64 start);
// The start a chunk file name gives, or -1 when the name is not one the cache writes.
[[nodiscard]] qint64 chunkStartFromFileName(const QString& name);

}  // namespace korvid::vod_proxy
