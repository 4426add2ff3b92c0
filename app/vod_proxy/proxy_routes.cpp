#include "app/vod_proxy/proxy_routes.h"

namespace korvid::vod_proxy {

QString notFoundTextFor(const QString& path)
{
    for (const ProxyRoute& route : kProxyRoutes) {
        if (path.startsWith(QLatin1String(route.prefix)))
            return QString::fromLatin1(route.notFoundText);
    }
    return QStringLiteral("Unknown path");
}

int refusalStatusFor(const QString& method, const QString& host, int port)
{
    if (method != u"GET" && method != u"HEAD")
        return 405;
    if (host != QStringLiteral("127.0.0.1:") + QString::number(port))
        return 403;
    return 0;
}

}  // namespace korvid::vod_proxy
