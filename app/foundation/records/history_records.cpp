/*
 * Converts history entries to and from JSON, nesting the channel or stream record's own form under
 * "x".
 */
#include "app/foundation/records/history_records.h"

#include "app/foundation/records/detail/field_value.h"

namespace korvid {

XChannelHistory XChannelHistory::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XChannelHistory");
    // An absent text or number reads as "" or 0; only "x" must be present, or map() throws.
    return XChannelHistory{r.text("p"), r.text("c"), r.integer("t"), XChannel::fromJson(r.map("x"))};
}

Json XChannelHistory::toJson() const
{
    Json j = Json::object();
    j["p"] = utf8(providerName);
    j["c"] = utf8(categoryId);
    j["t"] = timeMs;
    j["x"] = channel.toJson();
    return j;
}

XStreamHistory XStreamHistory::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XStreamHistory");
    // "w" is read after the nested stream, so an error inside "x" comes first.
    return XStreamHistory{r.text("p"), r.text("c"), r.integer("t"), XStream::fromJson(r.map("x")), r.integer("w")};
}

Json XStreamHistory::toJson() const
{
    Json j = Json::object();
    j["p"] = utf8(providerName);
    j["c"] = utf8(categoryId);
    j["t"] = timeMs;
    j["x"] = stream.toJson();
    j["w"] = resumeMs;
    return j;
}

}  // namespace korvid
