/*
 * Turns a loosely typed map into a proxy descriptor, or gives none at the first required entry
 * that does not fit. The texts are read through a table of keys and field pointers, then the port,
 * and last the headers, which can lose entries but never make the parse fail.
 */
#include "host/player/local_proxy_descriptor.h"

#include <cmath>

namespace korvid::host {

std::optional<LocalProxyDescriptor> LocalProxyDescriptor::fromValue(const glaze::Value& value)
{
    if (!value.isMap())
        return std::nullopt;
    LocalProxyDescriptor descriptor;
    const std::pair<const char16_t*, QString*> texts[] = {
        {u"mediaId", &descriptor.mediaId},
        {u"localUrl", &descriptor.localUrl},
        {u"originalUrl", &descriptor.originalUrl},
        {u"mediaType", &descriptor.mediaType},
        {u"host", &descriptor.host},
    };
    for (const auto& [key, field] : texts) {
        const glaze::Value& text = value[QString::fromUtf16(key)];
        // Only the kind is checked: an empty text passes.
        if (!text.isString())
            return std::nullopt;
        *field = text.string();
    }
    // 8080.9 becomes 8080; NaN and infinity have no integer value and are refused.
    const glaze::Value& port = value[QStringLiteral("port")];
    if (port.isInt())
        descriptor.port = port.toInt();
    else if (port.isDouble() && std::isfinite(port.toDouble()))
        descriptor.port = static_cast<std::int64_t>(std::trunc(port.toDouble()));
    else
        return std::nullopt;
    const glaze::Value& headers = value[QStringLiteral("headers")];
    if (headers.isMap()) {
        std::map<QString, QString> kept;
        for (const auto& [name, header] : headers.map()) {
            if (header.isString())
                kept[name] = header.string();
            else if (header.isInt())
                kept[name] = QString::number(header.toInt());
            else if (header.isDouble())
                kept[name] = QString::number(header.toDouble());
        }
        // An empty map and one whose entries were all dropped end alike: headers stays unset.
        if (!kept.empty())
            descriptor.headers = std::move(kept);
    }
    return descriptor;
}

}  // namespace korvid::host
