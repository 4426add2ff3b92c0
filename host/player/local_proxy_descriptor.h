#pragma once

#include "glaze/value.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace korvid::host {

// One media item served by the app's local caching proxy, as setMedia's `localProxy` map describes it.
struct LocalProxyDescriptor {
    QString mediaId;
    QString localUrl;
    QString originalUrl;
    QString mediaType;
    QString host;
    std::int64_t port = 0;
    std::optional<std::map<QString, QString>> headers;

    // None when a required key is missing or of another kind. `port` takes any number (fraction dropped);
    // header values that are texts or numbers are kept, others dropped; no entries left means no headers.
    [[nodiscard]] static std::optional<LocalProxyDescriptor> fromValue(const glaze::Value& value);
    bool operator==(const LocalProxyDescriptor&) const = default;
};

}  // namespace korvid::host
