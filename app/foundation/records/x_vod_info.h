#pragma once

#include "app/foundation/records/json.h"

#include <QHashFunctions>
#include <QString>

namespace korvid {

// The "info" part of a movie detail reply. Equal when name and movie id are equal.
struct XMovieInfo {
    QString cast{};
    QString director{};
    QString genre{};
    QString name{};
    QString plot{};
    double rating = 0;
    QString releaseDate{};  // "releasedate"
    qint64 movieId = 0;     // "stream_id"
    QString youtubeTrailer{};
    QString description{};
    qint64 tmdbId = 0;  // "tmdb_id"
    QString movieImage{};

    static XMovieInfo fromJson(const Json& json);
    // "stream_id", "name", "description", "movie_image", "genre", "plot", "cast", "director", "rating",
    // "releasedate", "youtube_trailer", "tmdb_id"
    Json toJson() const;

    bool sameFields(const XMovieInfo& other) const;
    bool operator==(const XMovieInfo& other) const { return movieId == other.movieId && name == other.name; }
};

inline size_t qHash(const XMovieInfo& info, size_t seed = 0)
{
    return qHashMulti(seed, info.name, info.movieId);
}

// The "movie_data" part of a movie detail reply.
struct XMovieData {
    qint64 added = 0;
    QString categoryId = QStringLiteral("0");
    QString containerExtension{};
    QString customSid{};
    QString directSource{};
    QString name{};
    qint64 streamId = 0;

    static XMovieData fromJson(const Json& json);
    Json toJson()
        const;  // "added", "category_id", "container_extension", "custom_sid", "direct_source", "name", "stream_id"

    bool operator==(const XMovieData&) const = default;
};

// The movie detail reply (get_vod_info).
struct XVodInfo {
    XMovieInfo info{};
    XMovieData movieData{};

    static XVodInfo fromJson(const Json& json);  // throws TypeError
    Json toJson() const;                         // "info", "movie_data"
};

}  // namespace korvid

template <>
struct std::hash<korvid::XMovieInfo> {
    size_t operator()(const korvid::XMovieInfo& info) const { return korvid::qHash(info); }
};
