/*
 * Builds requests to the origin and reads the range headers of its replies. Both parsers share one
 * strict number reader and return nothing for a malformed header, so a caller never gets half-read
 * offsets.
 */
#include "app/vod_proxy/origin_source.h"

#include "app/vod_proxy/origin_address.h"

namespace korvid::vod_proxy {
namespace {

constexpr int kTransferTimeoutMs = 30'000;

std::optional<qint64> number(const QByteArray& text)
{
    // Eighteen digits always fit a qint64, so the conversion cannot overflow. The digit check
    // refuses signs and spaces, which toLongLong would accept.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toLongLong();
}

}  // namespace

QNetworkRequest upstreamRequest(const QUrl& address, const Origin& origin, const QByteArray& range)
{
    QNetworkRequest request(address);
    // Qt hands a redirect reply back instead of following it, so the source's headers are not
    // carried to another host on the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (isSameOrigin(address, origin.url)) {
        for (const auto& [name, value] : origin.headers)
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    // Bytes as the origin stores them: a compressed reply would not line up with the file's offsets.
    request.setRawHeader("Accept-Encoding", "identity");
    // Set after the source's headers, so the requested range replaces a Range header among them.
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    return request;
}

std::optional<ContentRange> parseContentRange(const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    if (!text.toLower().startsWith("bytes "))
        return std::nullopt;
    const QByteArray rest = text.mid(6).trimmed();
    const qsizetype dash = rest.indexOf('-');
    const qsizetype slash = rest.indexOf('/');
    if (dash < 1 || slash < dash)
        return std::nullopt;
    const auto start = number(rest.left(dash));
    const auto end = number(rest.mid(dash + 1, slash - dash - 1));
    if (!start || !end || *end < *start)
        return std::nullopt;
    const QByteArray totalText = rest.mid(slash + 1);
    if (totalText == "*")
        return ContentRange{*start, *end, std::nullopt};
    const auto total = number(totalText);
    // The end is inclusive, so the total must be larger: "bytes 0-99/100" passes and "bytes
    // 0-99/99" does not.
    if (!total || *total <= *end)
        return std::nullopt;
    return ContentRange{*start, *end, total};
}

std::optional<qint64> parseUnsatisfiedRangeTotal(const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    if (!text.toLower().startsWith("bytes */"))
        return std::nullopt;
    const auto total = number(text.mid(8));
    return total && *total > 0 ? total : std::nullopt;
}

}  // namespace korvid::vod_proxy
