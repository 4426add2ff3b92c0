#include "app/playback/local_vod_proxy.h"

#include <QUrl>

namespace korvid::playback {

glaze::ValueMap LocalProxyDescriptor::toMetadata() const
{
    glaze::ValueMap map{{QStringLiteral("mediaId"), mediaId},
                        {QStringLiteral("localUrl"), localUrl},
                        {QStringLiteral("originalUrl"), originalUrl},
                        {QStringLiteral("mediaType"), mediaType},
                        {QStringLiteral("host"), host},
                        {QStringLiteral("port"), port}};
    if (!headers.empty()) {
        glaze::ValueMap headerMap;
        for (const auto& [name, value] : headers)
            headerMap.insert(name, value);
        map.insert(QStringLiteral("headers"), std::move(headerMap));
    }
    return map;
}

QString inferMediaTypeFromUrl(const QString& url)
{
    const QString path = QUrl(url).path().toLower();
    if (path.endsWith(u".m3u8"))
        return QStringLiteral("hls");
    for (const char16_t* kind : {u"ts", u"mp4", u"mkv"}) {
        if (path.endsWith(u'.' + QString::fromUtf16(kind)))
            return QString::fromUtf16(kind);
    }
    return QStringLiteral("progressive");
}

}  // namespace korvid::playback
