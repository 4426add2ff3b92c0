/*
 * Turns a snapshot of the proxy's cache into a text line and a list of drawable ranges. Byte spans
 * are scaled against the total byte count, so the ranges are fractions of the bytes, not of the
 * playing time. The text prefers a time with a percentage and falls back to a byte count. Two
 * results can then be compared with a small tolerance to decide whether a redraw is due.
 */
#include "app/overlays/bottom_sheet/vod_cache_ranges.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvid::overlays {

namespace {

// Below this the bar's pixels do not change, so the sheet is not redrawn.
constexpr double kSegmentTolerance = 0.0005;

bool sameSegments(const std::vector<CachedSegment>& a, const std::vector<CachedSegment>& b)
{
    // Passing both end iterators makes lists of different lengths unequal instead of reading past
    // the shorter one; order matters too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CachedSegment& x, const CachedSegment& y) {
        return std::abs(x.start - y.start) <= kSegmentTolerance && std::abs(x.end - y.end) <= kSegmentTolerance &&
               x.inTail == y.inTail;
    });
}

std::optional<QString> cacheLabel(const LocalProxyCacheSnapshot& snapshot, qint64 durationMs,
                                  const std::function<QString(qint64 ms)>& formatTime)
{
    const std::optional<double> fraction = snapshot.totalCachedFraction();
    if (fraction && durationMs > 0) {
        // Treats bytes as spread evenly over the duration: a fraction of 0.25 of 7,200,000 ms
        // gives 1,800,000 ms and 25%.
        const auto cachedMs = std::llround(static_cast<double>(durationMs) * *fraction);
        const auto percent = std::clamp(*fraction * 100.0, 0.0, 100.0);
        return QStringLiteral("Cached %1 (%2%)").arg(formatTime(cachedMs)).arg(percent, 0, 'f', 0);
    }
    if (snapshot.totalCachedBytes() > 0)
        return QStringLiteral("Cached ") + formatBytes(snapshot.totalCachedBytes());
    return std::nullopt;
}

}  // namespace

bool CachedRanges::sameAs(const CachedRanges& other) const
{
    return label == other.label && sameSegments(segments, other.segments);
}

CachedRanges cachedRanges(const std::optional<LocalProxyCacheSnapshot>& snapshot, qint64 durationMs,
                          const std::function<QString(qint64 ms)>& formatTime)
{
    CachedRanges ranges;
    // Rules out a missing or zero total before it becomes the divisor below.
    if (!snapshot || !snapshot->totalBytes || *snapshot->totalBytes < 1)
        return ranges;
    ranges.label = cacheLabel(*snapshot, durationMs, formatTime);
    const auto total = static_cast<double>(*snapshot->totalBytes);
    const bool hasTail = snapshot->tailStart && snapshot->tailEnd && *snapshot->tailEnd >= *snapshot->tailStart;
    for (const LocalProxyCachedSpan& span : snapshot->spans) {
        CachedSegment segment;
        segment.start = std::clamp(static_cast<double>(span.start) / total, 0.0, 1.0);
        // The span's end is its last cached unit, hence the + 1: 0 to 499 of 1000 gives 0.0 to
        // 0.5.
        segment.end = std::clamp(static_cast<double>(span.end + 1) / total, 0.0, 1.0);
        // Only the start decides, so a span that begins before the tail and runs into it is not
        // marked.
        segment.inTail = hasTail && span.start >= *snapshot->tailStart;
        // Clamping collapses a span lying wholly beyond the total to zero width; it is dropped
        // here, which keeps end > start.
        if (segment.end > segment.start)
            ranges.segments.push_back(segment);
    }
    return ranges;
}

QString formatBytes(qint64 bytes)
{
    static const QStringList kUnits{QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                    QStringLiteral("TB")};
    auto value = static_cast<double>(bytes);
    int divisions = 0;
    // Stopping at the last unit keeps the index below in range: 1536 becomes 1.5 after one
    // division (KB), while 5120 TB stays in TB.
    while (value >= 1024.0 && divisions < kUnits.size()) {
        value /= 1024.0;
        ++divisions;
    }
    if (divisions == 0)
        return QStringLiteral("%1 B").arg(bytes);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(kUnits.at(divisions - 1));
}

}  // namespace korvid::overlays
