/*
 * Reads a movie's detail reply, made of an "info" and a "movie_data" map, and writes it back under
 * the same keys. XVodInfo hands each half to its own record type, and a TypeError from either one
 * leaves no partial result. Each half writes the keys it reads.
 */
#include "app/foundation/records/x_vod_info.h"

#include "app/foundation/records/detail/field_value.h"

#include <tuple>

namespace korvid {

namespace {

// Ties references, not copies, so the tuple must not outlive the record. A field left out of this
// list is not compared by sameFields.
auto fieldsOf(const XMovieInfo& m)
{
    return std::tie(m.cast, m.director, m.genre, m.name, m.plot, m.rating, m.releaseDate, m.movieId, m.youtubeTrailer,
                    m.description, m.tmdbId, m.movieImage);
}

}  // namespace

// The reply's other keys ("actors", "cover", "backdrop_path", ...) are not kept and so not examined: a panel
// sending one of them in an odd form must not cost the user the movie's details.
XMovieInfo XMovieInfo::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XMovieInfo");
    XMovieInfo m;
    m.cast = r.text("cast");
    m.director = r.text("director");
    m.genre = r.text("genre");
    m.name = r.text("name");
    m.plot = r.text("plot");
    m.rating = r.real("rating");
    m.releaseDate = r.text("releasedate");
    // The movie's id comes from "stream_id", and toJson writes it back under that key.
    m.movieId = r.integer("stream_id");
    m.youtubeTrailer = r.text("youtube_trailer");
    m.description = r.text("description");
    m.tmdbId = r.integer("tmdb_id");
    m.movieImage = r.text("movie_image");
    return m;
}

Json XMovieInfo::toJson() const
{
    Json j = Json::object();
    j["stream_id"] = movieId;
    j["name"] = utf8(name);
    j["description"] = utf8(description);
    j["movie_image"] = utf8(movieImage);
    j["genre"] = utf8(genre);
    j["plot"] = utf8(plot);
    j["cast"] = utf8(cast);
    j["director"] = utf8(director);
    j["rating"] = rating;
    j["releasedate"] = utf8(releaseDate);
    j["youtube_trailer"] = utf8(youtubeTrailer);
    j["tmdb_id"] = tmdbId;
    return j;
}

// Compares through the tuples field by field and stops at the first difference; the rating must
// match exactly.
bool XMovieInfo::sameFields(const XMovieInfo& other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

XMovieData XMovieData::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XMovieData");
    XMovieData d;
    // An integer here, whereas the series episode records keep their "added" as text.
    d.added = r.integer("added");
    const detail::FieldValue category = r.field("category_id");
    // Only a missing category becomes "0"; a value that is present goes through the text rule.
    d.categoryId = category.isMissing() ? QStringLiteral("0") : detail::textRule(category);
    d.containerExtension = r.text("container_extension");
    d.customSid = r.text("custom_sid");
    d.directSource = r.text("direct_source");
    d.name = r.text("name");
    d.streamId = r.integer("stream_id");
    return d;
}

Json XMovieData::toJson() const
{
    Json j = Json::object();
    j["added"] = added;
    j["category_id"] = utf8(categoryId);
    j["container_extension"] = utf8(containerExtension);
    j["custom_sid"] = utf8(customSid);
    j["direct_source"] = utf8(directSource);
    j["name"] = utf8(name);
    j["stream_id"] = streamId;
    return j;
}

XVodInfo XVodInfo::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XVodInfo");
    // Braced initialisers run left to right, so when both halves are malformed, the error thrown
    // is the one from "info".
    return XVodInfo{XMovieInfo::fromJson(r.map("info")), XMovieData::fromJson(r.map("movie_data"))};
}

Json XVodInfo::toJson() const
{
    Json j = Json::object();
    j["info"] = info.toJson();
    j["movie_data"] = movieData.toJson();
    return j;
}

}  // namespace korvid
