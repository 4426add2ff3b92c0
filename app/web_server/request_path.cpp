/*
 * Splits a raw request path into decoded text segments and refuses a path that has any bad
 * segment. Each piece goes through percent-decoding to bytes, then UTF-8 to text, then a check for
 * control characters.
 */
#include "app/web_server/request_path.h"

#include <QByteArray>
#include <QStringDecoder>

namespace korvid::web {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits is refused rather than kept: browsers always encode it.
std::optional<QByteArray> percentDecode(std::string_view segment)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(segment.size()));
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            bytes.append(segment[i]);
            continue;
        }
        // Both digits must lie inside the segment: "%2F" passes with 2 < 3, while "a%2" fails with
        // 3 >= 3.
        if (i + 2 >= segment.size())
            return std::nullopt;
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "2F" this is 2 * 16 + 15 = 47, the byte for "/".
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::optional<QString> decodeSegment(std::string_view segment)
{
    const std::optional<QByteArray> bytes = percentDecode(segment);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // Stateless makes a character cut off at the end an error instead of input to be continued.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError must be asked after
    // this line.
    QString text = utf8(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<QStringList> splitRequestPath(std::string_view rawPath)
{
    if (rawPath.empty() || rawPath.front() != '/')
        return std::nullopt;
    rawPath.remove_prefix(1);
    // Only one slash is dropped: "/a/" gives one segment, but "/a//" leaves an empty last piece
    // and is refused.
    if (!rawPath.empty() && rawPath.back() == '/')
        rawPath.remove_suffix(1);
    QStringList segments;
    if (rawPath.empty())
        return segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = rawPath.find('/', start);
        const std::string_view piece =
            rawPath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::optional<QString> segment = decodeSegment(piece);
        if (!segment)
            return std::nullopt;
        segments.append(std::move(*segment));
        if (slash == std::string_view::npos)
            return segments;
        start = slash + 1;
    }
}

}  // namespace korvid::web
