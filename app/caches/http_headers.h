#pragma once

#include <QDateTime>
#include <QMap>
#include <QNetworkRequest>
#include <QString>

#include <optional>

namespace korvid {

// Request headers a caller adds to every request of one call: header name to value.
using HttpHeaders = QMap<QString, QString>;

// How long every request of the caches may stay silent (while connecting or between bytes) before it is dropped.
inline constexpr int kCacheRequestIdleTimeoutMs = 30'000;

// A GET request for the address with the idle time-out set, the first headers applied and then the second (a name
// in both takes the second's value).
QNetworkRequest makeCacheRequest(const QString& url, const HttpHeaders& first, const HttpHeaders& second = {});

// End of freshness from a reply's headers: "max-age=N" of Cache-Control gives now + N s (a value that is not a
// number gives fallback, and Expires is then not consulted); otherwise a valid HTTP date in Expires; otherwise
// now + fallbackSeconds.
QDateTime expiryFromHeaders(const QString& cacheControl, const QString& expires, const QDateTime& now,
                            qint64 fallbackSeconds);

// An HTTP date (IMF-fixdate, RFC 850 or asctime form) in UTC; none when it does not parse.
std::optional<QDateTime> parseHttpDate(const QString& text);

// Text of strictly valid UTF-8 bytes (a leading byte-order mark dropped); none when the bytes are not UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

}  // namespace korvid
