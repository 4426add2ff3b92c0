#include "app/details/favorites_groups.h"

#include <algorithm>
#include <unordered_set>

namespace korvid::details {

FavoriteGroups categorizeChannels(const ProviderRegistry& registry, const ProviderData& catalogue,
                                  const std::function<QString(const QString& source, const XCategory&)>& categoryName)
{
    FavoriteGroups result;
    for (const auto& [source, provider] : registry) {
        if (!provider.details.enabled)
            continue;
        const auto* categories = catalogue.cats.find(source);
        const auto* channels = catalogue.chans.find(source);
        if (!categories || !channels)
            continue;
        // Each stream id of a source is listed once, in its first category.
        std::unordered_set<qint64> seen;
        for (const auto& [categoryId, category] : *categories) {
            const std::vector<XChannel>* list = channels->find(categoryId);
            if (!list)
                continue;
            std::vector<ExtendedChannelInfo>* group = nullptr;  // made with the category's first new channel
            for (const XChannel& channel : *list) {
                if (!seen.insert(channel.streamId).second)
                    continue;
                if (!group) {
                    group = &result.groups[categoryName(source, category)];
                    group->reserve(group->size() + list->size());
                }
                group->push_back({channel, source, categoryId});
                ++result.channelCount;
            }
        }
    }
    QStringList names;
    for (const auto& [name, channels] : result.groups)
        names << name;
    result.names = sortedCategoryNames(std::move(names));
    return result;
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
