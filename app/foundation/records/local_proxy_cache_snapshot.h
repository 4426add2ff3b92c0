#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace korvid {

// One cached range of a proxied media: inclusive offsets in the snapshot's units.
struct LocalProxyCachedSpan {
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const LocalProxyCachedSpan&) const = default;
};

// What the local VOD proxy holds of one media at one moment. Units are bytes for MP4; for HLS each playlist segment
// counts 1024 and there is no tail.
struct LocalProxyCacheSnapshot {
    std::optional<qint64> totalBytes;  // the whole media; none while unknown
    // First and last offset (inclusive) of the separately kept end of an MP4 file; none without one.
    std::optional<qint64> tailStart;
    std::optional<qint64> tailEnd;
    std::vector<LocalProxyCachedSpan> spans;  // ascending

    // The sum of the spans' lengths; a span that ends before it starts counts 0.
    [[nodiscard]] qint64 totalCachedBytes() const;
    // totalCachedBytes / totalBytes clamped to 0..1; none while totalBytes is unknown or not positive.
    [[nodiscard]] std::optional<double> totalCachedFraction() const;

    bool operator==(const LocalProxyCacheSnapshot&) const = default;
};

}  // namespace korvid
