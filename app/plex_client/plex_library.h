#pragma once

#include "app/foundation/records/json.h"
#include "app/plex_client/plex_server.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::plex {

// The library records of a media server. Readers throw TypeError for a member of the wrong kind; the list readers
// of the directory client skip such an element and keep the rest.

struct PlexLibrarySection {
    QString id;
    QString title;
    QString type;
    std::optional<QString> key;
    std::optional<QString> agent;
    std::optional<QString> language;

    static PlexLibrarySection fromJson(const Json& json);
    bool operator==(const PlexLibrarySection&) const = default;
};

enum class PlexItemType { movie, show, season, episode, album, track, artist, photo, collection, unknown };

// The type named exactly (case included) by the text; anything else is unknown.
PlexItemType plexItemTypeFrom(const std::optional<QString>& text);

struct PlexMediaPart {
    std::optional<QString> key;  // a server path, or an absolute http(s) address

    static PlexMediaPart fromJson(const Json& json);
    bool operator==(const PlexMediaPart&) const = default;
};

struct PlexMedia {
    std::vector<PlexMediaPart> parts;

    static PlexMedia fromJson(const Json& json);
    bool operator==(const PlexMedia&) const = default;
};

struct PlexItem {
    QString ratingKey;
    QString key;
    QString title;
    PlexItemType type = PlexItemType::unknown;
    std::shared_ptr<const PlexServer> server;  // the server the reply came from
    std::vector<PlexMedia> media;
    std::optional<QString> summary;
    std::optional<qint64> index;
    std::optional<qint64> parentIndex;
    std::optional<qint64> durationMs;
    std::optional<QString> thumb;
    std::optional<QString> parentTitle;
    std::optional<QString> grandparentTitle;
    std::optional<QString> grandparentRatingKey;
    std::optional<QString> librarySectionID;
    std::optional<qint64> year;
    std::optional<QDateTime> originallyAvailableAt;
    std::optional<QDateTime> addedAt;
    std::optional<qint64> viewOffsetMs;
    std::optional<qint64> viewCount;
    std::optional<QString> art;
    std::optional<qint64> searchScore;

    // A resume position of 11 whole seconds or more.
    [[nodiscard]] bool hasResume() const;
    // The first part of the first media entry that has parts.
    [[nodiscard]] std::optional<PlexMediaPart> primaryPart() const;

    static PlexItem fromJson(const Json& json, std::shared_ptr<const PlexServer> server);
};

struct PlexItemsPage {
    std::vector<PlexItem> items;
    qint64 totalSize = 0;
    int pageSize = 0;
};

struct PlexGenre {
    QString key;
    QString title;

    static PlexGenre fromJson(const Json& json);
    bool operator==(const PlexGenre&) const = default;
};

}  // namespace korvid::plex
