/*
 * Finds where a channel sits in the loaded catalogue by walking its source's categories and
 * comparing stream ids.
 */
#include "app/sources/xstream.h"

namespace korvid::xstream {

std::optional<ChannelLocation> findChannelLocation(const ProviderRegistry& registry, const ProviderData& catalogue,
                                                   const QString& providerName, const XChannel& channel)
{
    const Provider* provider = registry.find(providerName);
    if (!provider || !provider->details.enabled) {
        return std::nullopt;
    }
    const CategoryMap<XCategory>* categories = catalogue.cats.find(providerName);
    const CategoryMap<std::vector<XChannel>>* lists = catalogue.chans.find(providerName);
    // Categories and channel lists are separate maps, so a source may have one without the other.
    if (!categories || !lists) {
        return std::nullopt;
    }
    for (const auto& [categoryId, category] : *categories) {
        const std::vector<XChannel>* list = lists->find(categoryId);
        // A category without a list is skipped.
        if (!list) {
            continue;
        }
        for (qsizetype i = 0; i < static_cast<qsizetype>(list->size()); ++i) {
            if ((*list)[i].streamId == channel.streamId) {
                // The position is an index into the current list, so it goes stale when that list
                // is rebuilt or reordered.
                return ChannelLocation{providerName, categoryId, i};
            }
        }
    }
    return std::nullopt;
}

}  // namespace korvid::xstream
