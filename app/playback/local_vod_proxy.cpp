/*
 * Turns a proxy descriptor into a value map and passes media type inference on to the vod_proxy
 * code.
 */
#include "app/playback/local_vod_proxy.h"

#include "app/vod_proxy/media_type.h"

namespace korvid::playback {

glaze::ValueMap LocalProxyDescriptor::toMetadata() const
{
    glaze::ValueMap map{{QStringLiteral("mediaId"), mediaId},
                        {QStringLiteral("localUrl"), localUrl},
                        {QStringLiteral("originalUrl"), originalUrl},
                        {QStringLiteral("mediaType"), mediaType},
                        {QStringLiteral("host"), host},
                        {QStringLiteral("port"), port}};
    // Without headers the key is left out instead of holding an empty map, so a reader must treat
    // it as optional.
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
    return vod_proxy::inferMediaType(url);
}

}  // namespace korvid::playback
