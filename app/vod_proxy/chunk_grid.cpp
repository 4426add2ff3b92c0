/*
 * Maps file offsets to cache chunks, and chunk starts to file names and back, by plain arithmetic
 * with no state.
 */
#include "app/vod_proxy/chunk_grid.h"

#include <QStringView>

namespace korvid::vod_proxy {

qint64 chunkStartFor(qint64 offset)
{
    if (offset < kSmallChunkZoneBytes)
        return offset / kSmallChunkBytes * kSmallChunkBytes;
    // Division drops the remainder: 21 MiB lies 5 MiB past the small zone, so its chunk starts at
    // 20 MiB.
    return kSmallChunkZoneBytes + (offset - kSmallChunkZoneBytes) / kLargeChunkBytes * kLargeChunkBytes;
}

qint64 chunkSizeFor(qint64 start)
{
    return start < kSmallChunkZoneBytes ? kSmallChunkBytes : kLargeChunkBytes;
}

QString chunkFileName(qint64 start)
{
    return QStringLiteral("chunk_%1.bin").arg(start, 16, 10, QLatin1Char('0'));
}

qint64 chunkStartFromFileName(const QString& name)
{
    const QString prefix = QStringLiteral("chunk_");
    const QString suffix = QStringLiteral(".bin");
    if (name.size() != prefix.size() + 16 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return -1;
    const QStringView digits = QStringView(name).mid(prefix.size(), 16);
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    const qint64 start = digits.toLongLong();
    // Sixteen digits fit a qint64; a start off the grid, such as 5, gives -1.
    return chunkStartFor(start) == start ? start : -1;
}

}  // namespace korvid::vod_proxy
