#include "app/foundation/records/x_stream.h"

#include "app/foundation/records/detail/stream_fields.h"

namespace korvid {

XStream XStream::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XStream");
    auto text = [&](const char* key) {
        return r.text(key);
    };
    auto id = [&](const char* key) {
        return r.textByRule(key);
    };

    XStream s;
    s.name = text("name");
    s.streamIcon = text("stream_icon");
    s.streamType = text("stream_type");
    s.containerExtension = text("container_extension");
    s.directSource = text("direct_source");
    s.seriesName = text("series_name");
    s.seriesYear = text("series_year");
    s.streamId = id("stream_id");
    s.epgChannelId = id("epg_channel_id");
    s.categoryId = id("category_id");
    s.seriesId = id("series_id");
    s.num = r.integer("num");
    s.added = r.integer("added");
    s.rating = r.real("rating");
    const double rating5 = r.real("rating_5based");
    if (s.rating == 0 && rating5 > 0)
        s.rating = rating5 * 2;
    s.link = text("link");
    text("custom_sid");  // type-tested, not kept
    return s;
}

XStream XStream::fromJsonOptimized(const Json& json)
{
    if (!json.is_object())
        throw TypeError("XStream: expected a map, got " + utf8(jsonKindName(json)));
    return detail::readVodOptimized(json);
}

Json XStream::toJson() const
{
    Json j = Json::object();
    j["name"] = utf8(name);
    j["stream_id"] = utf8(streamId);
    j["category_id"] = utf8(categoryId);
    j["stream_icon"] = utf8(streamIcon);
    j["epg_channel_id"] = utf8(epgChannelId);
    j["stream_type"] = utf8(streamType);
    j["rating"] = rating;
    j["added"] = added;
    j["link"] = utf8(link);
    j["container_extension"] = utf8(containerExtension);
    j["direct_source"] = utf8(directSource);
    j["num"] = num;
    j["series_id"] = utf8(seriesId);
    j["series_name"] = utf8(seriesName);
    j["series_year"] = utf8(seriesYear);
    return j;
}

}  // namespace korvid
