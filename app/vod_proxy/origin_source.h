#pragma once

#include "app/foundation/ordered_map.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvid::vod_proxy {

// Where a media's bytes come from now: the address and the source's headers. A refresh (after 401, 403 or 410)
// asks the provider again; the provider is called on the proxy's thread and must not block.
struct Origin {
    QUrl url;
    OrderedMap<QString, QString> headers;
};
using OriginProvider = std::function<Origin()>;

// A GET of address. The source's headers go only to the origin's own scheme, host and port; redirects are not
// followed by the network layer, so the caller decides what a new host gets.
[[nodiscard]] QNetworkRequest upstreamRequest(const QUrl& address, const Origin& origin, const QByteArray& range = {});

// "bytes <start>-<end>/<total|*>" of a Content-Range header; total none for "*".
struct ContentRange {
    qint64 start = 0;
    qint64 end = 0;
    std::optional<qint64> total;

    bool operator==(const ContentRange&) const = default;
};
[[nodiscard]] std::optional<ContentRange> parseContentRange(const QByteArray& header);
// The total of a 416's "bytes */<total>".
[[nodiscard]] std::optional<qint64> parseUnsatisfiedRangeTotal(const QByteArray& header);

}  // namespace korvid::vod_proxy
