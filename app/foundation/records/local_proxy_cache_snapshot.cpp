/*
 * Sums the cached spans of a snapshot and relates them to the media's size.
 */
#include "app/foundation/records/local_proxy_cache_snapshot.h"

#include <algorithm>

namespace korvid {

qint64 LocalProxyCacheSnapshot::totalCachedBytes() const
{
    qint64 sum = 0;
    // Both ends are inclusive: 0 to 99 counts 100, while 10 to 5 gives -4 and counts 0.
    for (const LocalProxyCachedSpan& span : spans)
        sum += std::max<qint64>(0, span.end - span.start + 1);
    return sum;
}

std::optional<double> LocalProxyCacheSnapshot::totalCachedFraction() const
{
    if (!totalBytes || *totalBytes <= 0)
        return std::nullopt;
    return std::clamp(static_cast<double>(totalCachedBytes()) / static_cast<double>(*totalBytes), 0.0, 1.0);
}

}  // namespace korvid
