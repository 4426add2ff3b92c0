/*
 * Builds the caches' requests and turns the header text and body bytes of replies into dates and
 * strings. The functions are free of shared state: expiryFromHeaders takes the present time as an
 * argument and leaves an Expires value to parseHttpDate. Text that cannot be parsed leads to an
 * empty optional or the fallback time, not to an exception.
 */
#include "app/caches/http_headers.h"

#include <QLocale>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>

namespace korvid {

QNetworkRequest makeCacheRequest(const QString& url, const HttpHeaders& first, const HttpHeaders& second)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kCacheRequestIdleTimeoutMs);
    for (const HttpHeaders* headers : {&first, &second}) {
        for (auto it = headers->cbegin(); it != headers->cend(); ++it) {
            // setRawHeader replaces a value set earlier under the same name, so the loop's order
            // is what lets the second map win.
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        }
    }
    return request;
}

QDateTime expiryFromHeaders(const QString& cacheControl, const QString& expires, const QDateTime& now,
                            qint64 fallbackSeconds)
{
    static const QString maxAge = QStringLiteral("max-age=");
    const qsizetype at = cacheControl.indexOf(maxAge);
    if (at >= 0) {
        QString value = cacheControl.mid(at + maxAge.size());
        // Further directives are cut off: "max-age=600, public" gives "600". Without a comma
        // indexOf returns -1, and left(-1) keeps the whole text.
        value = value.left(value.indexOf(u',')).trimmed();
        bool ok = false;
        const qint64 seconds = value.toLongLong(&ok, 10);
        return ok ? now.addSecs(seconds) : now.addSecs(fallbackSeconds);
    }
    if (!expires.isEmpty()) {
        if (auto date = parseHttpDate(expires))
            return date->toLocalTime();
    }
    return now.addSecs(fallbackSeconds);
}

std::optional<QDateTime> parseHttpDate(const QString& text)
{
    static const QStringList formats = {
        QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"),  // IMF-fixdate
        QStringLiteral("dddd, dd-MMM-yy HH:mm:ss 'GMT'"),   // RFC 850
        QStringLiteral("ddd MMM d HH:mm:ss yyyy"),          // asctime
    };
    // asctime pads a one-digit day with a second space ("Nov  6"); collapsing it lets the
    // single-space format match.
    const QString simplified = text.simplified();
    const QLocale c = QLocale::c();
    for (const QString& format : formats) {
        QDateTime date = c.toDateTime(simplified, format);
        if (date.isValid()) {
            // The formats match GMT as literal text, so the parsed fields carry no zone. This
            // labels them as UTC without shifting the hour.
            date.setTimeZone(QTimeZone::utc());
            return date;
        }
    }
    return std::nullopt;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError means something only after it.
    // Stateless makes a sequence cut off at the end an error as well.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace korvid
