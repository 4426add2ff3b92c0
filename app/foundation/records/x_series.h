#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/x_series_info.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid {

class Logger;

// One season of a series detail reply.
struct XSeason {
    QString airDate{};
    qint64 episodeCount = 0;
    qint64 id = 0;
    QString name{};
    QString overview{};
    qint64 seasonNumber = 0;
    QString cover{};
    QString coverBig{};

    static XSeason fromJson(const Json& json);
    Json toJson()
        const;  // "air_date", "episode_count", "id", "name", "overview", "season_number", "cover", "cover_big"

    bool operator==(const XSeason&) const = default;
};

// An episode's information.
struct XInfo {
    QString added{};
    qint64 durationSecs = 0;
    QString duration{};
    QString name{};
    QString releaseDate{};
    QString plot{};
    QString cover{};
    double rating = 0;
    qint64 rating5Based = 0;  // a fractional number here fails the episode
    QString genre{};

    static XInfo fromJson(const Json& json);
    // "added", "duration_secs", "duration", "name", "releasedate", "plot", "cover", "rating", "rating_5based", "genre"
    Json toJson() const;

    bool operator==(const XInfo&) const = default;
};

// One episode of a series detail reply.
struct XSeriesEpisode {
    QString added{};
    QString containerExtension{};
    QString directSource{};
    qint64 episodeNum = 0;
    QString id{};  // the episode's stream id
    qint64 season = 0;
    QString title{};
    std::optional<XInfo> info{};
    std::optional<qint64> progressMs{};  // set by the series screen from the watch history; never read from JSON

    static XSeriesEpisode fromJson(const Json& json);
    // "id", "season", "title", "episode_num", "container_extension", "info" (object or null), "added",
    // "direct_source", "progressMs" (integer or null)
    Json toJson() const;

    bool operator==(const XSeriesEpisode&) const = default;
};

// The series detail reply (get_series_info). Equal when the infos are equal.
struct XSeries {
    std::vector<XSeason> seasons{};
    XSeriesInfo info{};
    OrderedMap<QString, std::vector<XSeriesEpisode>> episodes{};  // season key as in the reply -> episodes

    // Throws TypeError when "info" is not a readable series. A season or episode that cannot be read is skipped
    // and logged (when a logger is given); the rest of the reply is kept.
    static XSeries fromJson(const Json& json, const Logger* logger = nullptr);
    Json toJson() const;  // "seasons", "info", "episodes"

    bool operator==(const XSeries& other) const { return info == other.info; }
};

inline size_t qHash(const XSeries& series, size_t seed = 0)
{
    return qHash(series.info, seed);
}

}  // namespace korvid
