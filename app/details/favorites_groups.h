#pragma once

#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/favorite_channels.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/provider_data.h"

#include <QStringList>

#include <unordered_set>
#include <vector>

namespace korvid::details {

// The live channels on offer to the favourites manager, grouped by category display name. A channel is one
// channel of one source: the same stream id in two sources is listed twice, once in a source's categories.
struct FavoriteGroups {
    OrderedMap<QString, std::vector<ExtendedChannelInfo>> groups;
    QStringList names;  // sorted by character codes; a first name holding "adult" goes last
    int channelCount = 0;
};

// Groups the live channels of every enabled source, in registry order, by category display name, a run of
// channels at a time, so that the work can pause between runs: the runs of one source come in catalogue order, each
// stream id of a source is listed once, in its first category.
class FavoriteGrouping {
public:
    // The channels that follow are the source's.
    void startSource(const QString& source);
    // Adds a run of a category's channels.
    void add(const QString& categoryId, const QString& categoryName, const XChannel* channels, std::size_t count);
    // The groups, their names sorted.
    FavoriteGroups finish();

private:
    FavoriteGroups _result;
    QString _source;
    std::unordered_set<qint64> _seen;  // the source's stream ids listed so far
};

// The group names in display order.
QStringList sortedCategoryNames(QStringList names);

}  // namespace korvid::details
