#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace korvid::vod_proxy {

// The first range of a "Range: bytes=<start>-[<end>]" header. Suffix ranges, other units and anything malformed
// are treated as no Range at all (a read from byte 0); further ranges are ignored.
struct RangeBounds {
    qint64 start = 0;
    std::optional<qint64> end;  // none: open-ended

    bool operator==(const RangeBounds&) const = default;
};

[[nodiscard]] std::optional<RangeBounds> parseRangeHeader(const QByteArray& header);

// An open-ended or missing range is answered with at most this many bytes, so the player asks again as it reads.
inline constexpr qint64 kOpenEndedReplyBytes = 4 * 1024 * 1024;

// The last byte to promise for a request from start: the range's end (raised to start when it lies before it),
// or start + 4 MiB - 1 without one; lowered to the file's last byte when the total is known.
[[nodiscard]] qint64 planResponseEnd(std::optional<qint64> rangeEnd, qint64 start, std::optional<qint64> total);

}  // namespace korvid::vod_proxy
