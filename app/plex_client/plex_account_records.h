#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvid::plex {

// A sign-in PIN: the code the user enters on the service's link page, and when it expires.
struct PlexPin {
    QString id;
    QString rawCode;
    QDateTime expiresAt;  // UTC, always set
    QString verificationUrl;
    OrderedMap<QString, QString> candidates;  // code members by name, sanitised, only those not empty

    // The four-character code shown to the user.
    [[nodiscard]] QString userCode() const;
    [[nodiscard]] bool isExpired(const QDateTime& now) const { return now > expiresAt; }

    // `now` stands for the time of reading; `linkPage` for a reply that names none. Throws TypeError for a
    // lifetime that is not an integer or a link page that is not a text.
    static PlexPin fromJson(const Json& json, const QDateTime& now, const QString& linkPage);
};

// Trimmed, letters and digits only, upper case; empty stays empty.
QString sanitizeCode(const Json* value);

struct PlexHomeUser {
    QString id;
    QString title;
    QString authToken;  // a secret: never logged
    std::optional<bool> restricted;

    static PlexHomeUser fromJson(const Json& json);
    bool operator==(const PlexHomeUser&) const = default;
};

}  // namespace korvid::plex
