/*
 * Reads and writes live channels through the kChannelFields table and picks the icon to show, with
 * the guide channel as second choice.
 */
#include "app/foundation/records/x_channel.h"

#include "app/foundation/records/detail/record_reading.h"
#include "app/foundation/records/provider_data.h"

namespace korvid {

XChannel XChannel::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TypeError("XChannel: expected a map, got " + utf8(jsonKindName(json)));
    return detail::readByKeys<kChannelFields>(json, detail::NumberRule::strict);
}

Json XChannel::toJson() const
{
    return detail::storedForm<kChannelFields>(*this);
}

QString XChannel::getBestIcon(const ProviderData& catalogue) const
{
    if (!streamIcon.isEmpty() && !streamIcon.contains(u"blank"))
        return streamIcon;
    // Reached for an empty or "blank" icon; without a guide icon that same value is returned
    // below.
    if (const EpgChan* guide = catalogue.epgChans.find(epgChannelId); guide && !guide->icon.isEmpty())
        return guide->icon;
    return streamIcon;
}

}  // namespace korvid
