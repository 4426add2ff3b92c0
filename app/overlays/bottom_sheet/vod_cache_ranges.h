#pragma once

#include "app/foundation/records/local_proxy_cache_snapshot.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvid::overlays {

// One cached range as the VOD bar draws it: fractions 0..1 of the media, end > start.
struct CachedSegment {
    double start = 0;
    double end = 0;
    bool inTail = false;  // within the proxy's separately kept end of an MP4 file
};

// What the VOD bar shows of the proxy's cache: the line under the bar ("Cached ...") and the ranges on it.
struct CachedRanges {
    std::optional<QString> label;
    std::vector<CachedSegment> segments;

    // Equal labels, and segments equal within 0.0005 with the same tail flags: no redraw is needed.
    [[nodiscard]] bool sameAs(const CachedRanges& other) const;
};

// The ranges of a snapshot of media lasting durationMs (0 when unknown): nothing without a snapshot or with fewer
// than 1 unit in all. formatTime writes the cached time.
CachedRanges cachedRanges(const std::optional<LocalProxyCacheSnapshot>& snapshot, qint64 durationMs,
                          const std::function<QString(qint64 ms)>& formatTime);

// "512 B", "1.5 KB", "2.0 TB": binary units, one decimal from KB on, TB the largest.
QString formatBytes(qint64 bytes);

}  // namespace korvid::overlays
