/*
 * Sorts media addresses by searching them for marker texts, without fetching anything; both public
 * functions rest on holdsAny and its lower-case markers.
 */
#include "app/vod_proxy/media_type.h"

#include <QUrl>

#include <initializer_list>

namespace korvid::vod_proxy {

namespace {

bool holdsAny(const QString& url, std::initializer_list<const char*> markers)
{
    const QString text = url.toLower();
    const QUrl parsed(url);
    // The path is searched in decoded form, which finds escaped markers: "/dash%2Fa" holds
    // "/dash/" only once decoded.
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char* marker : markers) {
        const QLatin1String needle(marker);
        if (text.contains(needle) || path.contains(needle))
            return true;
    }
    return false;
}

}  // namespace

QString inferMediaType(const QString& url)
{
    return holdsAny(url, {".m3u8", ".mpd", "/dash/", "/transcode/universal/", "protocol=hls", "protocol%3dhls"})
               ? QStringLiteral("hls")
               : QStringLiteral("mp4");
}

bool isDashManifest(const QString& url)
{
    return holdsAny(url, {".mpd", "/dash/"});
}

}  // namespace korvid::vod_proxy
