#include "app/foundation/records/x_series_info.h"

#include "app/foundation/records/detail/field_value.h"

#include <tuple>

namespace korvid {

namespace {

auto fieldsOf(const XSeriesInfo& s)
{
    return std::tie(s.cast, s.categoryId, s.cover, s.director, s.episodeRuntime, s.genre, s.lastModified, s.name, s.num,
                    s.plot, s.rating, s.releaseDate, s.seriesId, s.streamType, s.youtubeTrailer, s.backdropPath);
}

}  // namespace

XSeriesInfo XSeriesInfo::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XSeriesInfo");
    XSeriesInfo s;
    s.cast = r.text("cast");
    s.categoryId = r.textByRule("category_id");
    s.cover = r.text("cover");
    s.director = r.text("director");
    s.episodeRuntime = r.text("episode_runtime");
    s.genre = r.text("genre");
    s.lastModified = r.integer("last_modified");
    s.name = r.text("name");
    s.num = r.integer("num");
    s.plot = r.text("plot");
    s.rating = r.real("rating");
    s.releaseDate = r.text("release_date");
    s.seriesId = r.textByRule("series_id");
    s.streamType = r.text("stream_type");
    s.youtubeTrailer = r.text("youtube_trailer");
    if (auto it = json.find("backdrop_path"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            detail::throwWrongKind("backdrop_path", "List", detail::FieldValue::of(*it));
        for (const Json& image : *it) {
            if (!image.is_null())
                s.backdropPath.append(detail::textForm(detail::FieldValue::of(image)));
        }
    }
    return s;
}

Json XSeriesInfo::toJson() const
{
    Json j = Json::object();
    j["cast"] = utf8(cast);
    j["category_id"] = utf8(categoryId);
    j["cover"] = utf8(cover);
    j["director"] = utf8(director);
    j["episode_runtime"] = utf8(episodeRuntime);
    j["genre"] = utf8(genre);
    j["last_modified"] = lastModified;
    j["name"] = utf8(name);
    j["num"] = num;
    j["plot"] = utf8(plot);
    j["rating"] = rating;
    j["release_date"] = utf8(releaseDate);
    j["series_id"] = utf8(seriesId);
    j["stream_type"] = utf8(streamType);
    j["youtube_trailer"] = utf8(youtubeTrailer);
    Json backdrops = Json::array();
    for (const QString& image : backdropPath)
        backdrops.push_back(utf8(image));
    j["backdrop_path"] = std::move(backdrops);
    return j;
}

bool XSeriesInfo::sameFields(const XSeriesInfo& other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

}  // namespace korvid
