/*
 * Fixed rules for what the proxy answers when it does not serve a request: the text for an
 * unmatched path, the status and body for a failed fetch, and the check of method and Host.
 */
#include "app/vod_proxy/proxy_routes.h"

namespace korvid::vod_proxy {

QString notFoundTextFor(const QString& path)
{
    // Each prefix ends in a slash, so /mp4hls/x cannot match /mp4/ and the order of the table does
    // not matter.
    for (const ProxyRoute& route : kProxyRoutes) {
        if (path.startsWith(QLatin1String(route.prefix)))
            return QString::fromLatin1(route.notFoundText);
    }
    return QStringLiteral("Unknown path");
}

QString errorReplyText(int status)
{
    switch (status) {
        case 416:
            return QStringLiteral("Requested range not satisfiable");
        case 504:
            return QStringLiteral("Timed out waiting for the first bytes");
        case 404:
            return QStringLiteral("Upstream resource not found.");
        default:
            return QStringLiteral("Upstream request failed with HTTP %1.").arg(status);
    }
}

int upstreamFailureStatus(int originStatus)
{
    // 403 stays 403, while 0, 200 or 302 become 502.
    return originStatus >= 400 && originStatus < 600 ? originStatus : 502;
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
