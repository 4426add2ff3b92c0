#pragma once

#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvid::plex {

// The live-TV records of a media server. Readers throw TypeError for a member of the wrong kind where a text is
// required; the list readers of the live-TV client skip (and log) such an entry and keep the rest.

// A tuner device the server runs together with a programme guide.
struct PlexDvr {
    QString uuid;  // the DVR id every dvrId argument is compared with; never absent, may be empty
    QString name;
    std::optional<QString> key;            // the DVR's segment in /livetv/dvrs/<key> paths
    std::optional<QString> epgIdentifier;  // the guide provider's first path segment

    static PlexDvr fromJson(const Json& json);
    bool operator==(const PlexDvr&) const = default;
};

struct PlexChannel {
    QString id;
    QString channelIdentifier;
    QString title;
    std::optional<QString> key;
    std::optional<QString> channelGridKey;
    std::optional<QString> number;
    std::optional<QString> callSign;
    std::optional<QString> summary;
    std::optional<QString> thumb;
    std::optional<QString> lineup;
    std::optional<QString> source;
    std::optional<qint64> timeshiftSeconds;
    bool hd = false;
    bool drm = false;
    bool enabled = true;

    // "enabled", when present, decides whether the server switched the channel on; otherwise "disabled" does.
    static PlexChannel fromJson(const Json& json);
    bool operator==(const PlexChannel&) const = default;
};

// One programme of a channel's guide.
struct PlexProgram {
    QString id;
    QString title;
    QString channelIdentifier;
    QDateTime beginsAt;  // UTC
    QDateTime endsAt;    // UTC
    std::optional<QString> summary;
    std::optional<QString> episodeTitle;
    std::optional<QString> ratingKey;
    bool scheduled = false;

    // Without a start the programme begins at the epoch; without an end it lasts its media's duration, else 30
    // minutes.
    static PlexProgram fromJson(const Json& json);
    [[nodiscard]] qint64 durationMs() const { return beginsAt.msecsTo(endsAt); }
    bool operator==(const PlexProgram&) const = default;
};

}  // namespace korvid::plex
