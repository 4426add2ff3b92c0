#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QString>

#include <optional>

namespace korvid::plex {

// One linked Plex server as the app lists it among its sources.
struct PlexProviderEntry {
    QString serverId;  // the server's clientIdentifier; never changes
    QString displayName = QStringLiteral("Plex Server");
    bool hasMovies = true;
    bool hasShows = true;
    std::optional<qint64> lastSeenMillis;
    OrderedMap<QString, QString> enabledSections;  // section key -> "<title>|<type>"
    std::optional<Json> serverJson;                // the server record, its access token included: never logged

    // Keys in order: serverId, displayName, hasMovies, hasShows, then lastSeen, enabledSections (when not empty)
    // and serverJson only when present.
    [[nodiscard]] Json toJson() const;
    // Throws TypeError for a member of the wrong kind; pairs of enabledSections that are not texts are skipped.
    static PlexProviderEntry fromJson(const Json& json);

    bool operator==(const PlexProviderEntry&) const = default;
};

}  // namespace korvid::plex
