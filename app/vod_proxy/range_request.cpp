/*
 * Turns a player's Range header into byte bounds and works out how far one reply may reach. A
 * header that does not parse gives none instead of an error, and neither step keeps any state.
 */
#include "app/vod_proxy/range_request.h"

#include <algorithm>

namespace korvid::vod_proxy {
namespace {

// A non-negative decimal number of at most 18 digits (no sign, no blanks), so it always fits 64 bits.
std::optional<qint64> parseOffset(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<RangeBounds> parseRangeHeader(const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    const qsizetype equals = text.indexOf('=');
    if (equals < 1 || text.left(equals).trimmed().toLower() != "bytes")
        return std::nullopt;
    QByteArray first = text.mid(equals + 1);
    // "bytes=0-99,200-299" is cut down to "0-99" here.
    const qsizetype comma = first.indexOf(',');
    if (comma >= 0)
        first.truncate(comma);
    first = first.trimmed();
    const qsizetype dash = first.indexOf('-');
    // A dash at position 0 is a suffix range such as "-500"; it has no start to read from, so it
    // is refused along with text that has no dash.
    if (dash < 1)
        return std::nullopt;
    const std::optional<qint64> start = parseOffset(first.left(dash).trimmed());
    if (!start)
        return std::nullopt;
    const QByteArray endText = first.mid(dash + 1).trimmed();
    if (endText.isEmpty())
        return RangeBounds{*start, std::nullopt};
    const std::optional<qint64> end = parseOffset(endText);
    if (!end)
        return std::nullopt;
    return RangeBounds{*start, end};
}

qint64 planResponseEnd(std::optional<qint64> rangeEnd, qint64 start, std::optional<qint64> total)
{
    // Ends are inclusive, hence the - 1: an open range from 0 ends at byte 4194303.
    qint64 end = rangeEnd ? *rangeEnd : start + kOpenEndedReplyBytes - 1;
    if (total)
        end = std::min(end, *total - 1);
    // Applied last, so the end never falls below start: start 500 with total 100 is first lowered
    // to 99, then raised to 500.
    return std::max(end, start);
}

}  // namespace korvid::vod_proxy
