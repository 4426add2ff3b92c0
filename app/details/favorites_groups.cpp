#include "app/details/favorites_groups.h"

#include <algorithm>

namespace korvid::details {

void FavoriteGrouping::startSource(const QString& source)
{
    _source = source;
    _seen.clear();
}

void FavoriteGrouping::add(const QString& categoryId, const QString& categoryName, const XChannel* channels,
                           std::size_t count)
{
    std::vector<ExtendedChannelInfo>* group = nullptr;  // made with the run's first new channel
    for (const XChannel* channel = channels; channel != channels + count; ++channel) {
        if (!_seen.insert(channel->streamId).second)
            continue;
        if (!group) {
            group = &_result.groups[categoryName];
            if (group->empty())
                group->reserve(count);
        }
        group->push_back({*channel, _source, categoryId});
        ++_result.channelCount;
    }
}

FavoriteGroups FavoriteGrouping::finish()
{
    QStringList names;
    for (const auto& [name, channels] : _result.groups)
        names << name;
    _result.names = sortedCategoryNames(std::move(names));
    return std::move(_result);
}

QStringList sortedCategoryNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Only the first name is looked at: adult channels go to the end of the list rather than opening it.
    if (!names.isEmpty() && names.first().toLower().contains(QStringLiteral("adult")))
        names.move(0, names.size() - 1);
    return names;
}

}  // namespace korvid::details
