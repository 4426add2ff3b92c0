/*
 * Turns a window's catalogue into one JSON object. The encode overloads call one another and peel
 * off one container layer per call: a map becomes an object, a vector an array, and the innermost
 * record goes through its own toJson.
 */
#include "app/foundation/records/provider_data.h"

namespace korvid {

namespace {

Json encode(const XCategory& r)
{
    return r.toJson();
}
Json encode(const XChannel& r)
{
    return r.toJson();
}
Json encode(const XStream& r)
{
    return r.toJson();
}
Json encode(const XSeriesInfo& r)
{
    return r.toJson();
}
Json encode(const EpgChan& r)
{
    return r.toJson();
}
Json encode(const EpgProg& r)
{
    return r.toJson();
}
Json encode(const Json& r)
{
    return r;
}

template <typename T>
Json encode(const std::vector<T>& list)
{
    // Starts as an explicit array, so an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const T& item : list)
        out.push_back(encode(item));
    return out;
}

// The list overload stands above this one so that a map of lists finds it; nested maps recurse
// into this template.
template <typename T>
Json encode(const OrderedMap<QString, T>& map)
{
    Json out = Json::object();
    for (const auto& [key, value] : map)
        out[utf8(key)] = encode(value);
    return out;
}

}  // namespace

Json ProviderData::toJson() const
{
    Json j = Json::object();
    j["cats"] = encode(cats);
    j["chans"] = encode(chans);
    j["epgChans"] = encode(epgChans);
    j["epgProgs"] = encode(epgProgs);
    j["vodCats"] = encode(vodCats);
    j["seriesCats"] = encode(seriesCats);
    j["vodStreams"] = encode(vodStreams);
    j["seriesStreams"] = encode(seriesStreams);
    j["basics"] = encode(basics);
    j["extra"] = encode(extra);
    return j;
}

}  // namespace korvid
