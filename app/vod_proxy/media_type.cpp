#include "app/vod_proxy/media_type.h"

#include <QUrl>

namespace korvid::vod_proxy {

QString inferMediaType(const QString& url)
{
    const QString text = url.toLower();
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char* marker : {".m3u8", ".mpd", "/dash/", "/transcode/universal/", "protocol=hls", "protocol%3dhls"}) {
        const QLatin1String needle(marker);
        if (text.contains(needle) || path.contains(needle))
            return QStringLiteral("hls");
    }
    return QStringLiteral("mp4");
}

}  // namespace korvid::vod_proxy
