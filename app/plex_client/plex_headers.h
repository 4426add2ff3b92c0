#pragma once

#include "app/foundation/ordered_map.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvid::plex {

// Request headers in the order they are sent: a later value of a name replaces the earlier one in its place.
using PlexHeaders = OrderedMap<QString, QString>;

inline const QString kTokenHeader = QStringLiteral("X-Plex-Token");

// Makes the identification headers of every request; fixed when made, apart from what the token reader returns
// (read anew for every request, so a stored, replaced or removed token counts from the next request on).
struct PlexHeadersBuilder {
    QString product;
    QString version;
    QString device;
    QString platform;
    QString clientIdentifier;
    PlexHeaders extraHeaders;
    std::function<std::optional<QString>()> readToken;

    // Base set, extra headers, the token when one is stored and not empty, then the overrides. A token header
    // that ends up empty is left out.
    [[nodiscard]] PlexHeaders build(const PlexHeaders& overrides = {}) const;
};

}  // namespace korvid::plex
