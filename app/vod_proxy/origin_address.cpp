/*
 * Compares addresses by origin, moves an address onto another origin and shortens addresses for
 * the log. The functions are independent, keep no state and return new values.
 */
#include "app/vod_proxy/origin_address.h"

#include <QUrlQuery>

namespace korvid::vod_proxy {
namespace {

int effectivePort(const QUrl& url)
{
    // Fills in the scheme's default port, so https without a port equals https with port 443.
    // Other schemes without a port give -1.
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

}  // namespace

QUrl rebaseOnto(const QUrl& address, const QUrl& origin)
{
    QUrl out = address;
    out.setScheme(origin.scheme());
    out.setHost(origin.host());
    out.setPort(origin.port());
    // The path stays that of address. A query a=1&t=old merged with t=new&b=2 becomes
    // a=1&t=new&b=2: replaced values keep their place and new pairs go to the end.
    QUrlQuery merged(address);
    const QUrlQuery fresh(origin);
    for (const auto& [key, value] : fresh.queryItems(QUrl::FullyEncoded)) {
        if (merged.hasQueryItem(key)) {
            QList<std::pair<QString, QString>> items = merged.queryItems(QUrl::FullyEncoded);
            // Every item with this key is overwritten, so no old value survives in a repeated key.
            for (auto& item : items) {
                if (item.first == key)
                    item.second = value;
            }
            merged.setQueryItems(items);
        } else {
            merged.addQueryItem(key, value);
        }
    }
    out.setQuery(merged.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return out;
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

QString redactedAddress(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("<address>");
    QString out = address.scheme() + QStringLiteral("://") + address.host();
    if (address.port() >= 0)
        out += u':' + QString::number(address.port());
    return out + QStringLiteral("/…");
}

}  // namespace korvid::vod_proxy
