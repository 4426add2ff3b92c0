#include "app/foundation/records/x_channel.h"

#include "app/foundation/records/detail/stream_fields.h"
#include "app/foundation/records/provider_data.h"

namespace korvid {

XChannel XChannel::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TypeError("XChannel: expected a map, got " + utf8(jsonKindName(json)));
    return detail::readChannel(json);
}

Json XChannel::toJson() const
{
    Json j = Json::object();
    j["name"] = utf8(name);
    j["stream_id"] = streamId;
    j["category_id"] = utf8(categoryId);
    j["stream_icon"] = utf8(streamIcon);
    j["epg_channel_id"] = utf8(epgChannelId);
    j["tv_archive"] = tvArchive;
    j["tv_archive_duration"] = tvArchiveDuration;
    j["link"] = utf8(link);
    return j;
}

QString XChannel::getBestIcon(const ProviderData& catalogue) const
{
    if (!streamIcon.isEmpty() && !streamIcon.contains(u"blank"))
        return streamIcon;
    if (const EpgChan* guide = catalogue.epgChans.find(epgChannelId); guide && !guide->icon.isEmpty())
        return guide->icon;
    return streamIcon;
}

}  // namespace korvid
