#pragma once

#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/favorite_channels.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/provider_data.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace korvid::details {

// The live channels on offer to the favourites manager, grouped by category display name. A channel is one
// channel of one source: the same stream id in two sources is listed twice, once in a source's categories.
struct FavoriteGroups {
    OrderedMap<QString, std::vector<ExtendedChannelInfo>> groups;
    QStringList names;  // sorted by character codes; a first name holding "adult" goes last
    int channelCount = 0;
};

// Every enabled source in registry order, its categories and channels in catalogue order. categoryName gives a
// category's display name.
FavoriteGroups categorizeChannels(const ProviderRegistry& registry, const ProviderData& catalogue,
                                  const std::function<QString(const QString& source, const XCategory&)>& categoryName);

// The group names in display order.
QStringList sortedCategoryNames(QStringList names);

}  // namespace korvid::details
