#pragma once

#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace korvid::plex {

// One address by which a media server can be reached.
struct PlexConnection {
    QString protocol = QStringLiteral("http");
    QString address;
    QString port;
    QUrl uri;  // always a parsed absolute address
    bool local = false;
    bool relay = false;

    [[nodiscard]] bool isSecure() const;

    // Throws TypeError for a "uri" that is not a text and FormatError for an address that does not parse.
    static PlexConnection fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    bool operator==(const PlexConnection&) const = default;
};

// A media server as the account service lists it; its JSON form is how servers are stored.
struct PlexServer {
    QString name = QStringLiteral("Plex Server");
    QString clientIdentifier;  // the server id everywhere
    QString provides;
    std::vector<PlexConnection> connections;
    bool owned = false;
    std::optional<QString> accessToken;  // a secret: never logged
    std::optional<QString> version;
    std::optional<QString> model;
    std::optional<QDateTime> lastSeenAt;  // UTC

    // Throws TypeError for a badly typed token, version or model. A connection that cannot be read is left out
    // and described in `skipped` (when given); the server keeps the others.
    static PlexServer fromJson(const Json& json, QStringList* skipped = nullptr);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] PlexServer copyWith(std::vector<PlexConnection> pinned) const;

    // The first connection by preference: secure before plain, direct before relay, local before remote; the
    // list's order among equals.
    [[nodiscard]] std::optional<PlexConnection> preferredConnection() const;
    [[nodiscard]] std::optional<QUrl> bestUri() const;

    bool operator==(const PlexServer&) const = default;
};

}  // namespace korvid::plex
