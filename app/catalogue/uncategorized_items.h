#pragma once

#include "app/catalogue/catalogue_record.h"

#include <QString>

#include <algorithm>
#include <iterator>
#include <vector>

namespace korvid {

// The category id and name under which a source's items whose category it does not list are kept, as the
// playlist reader names an entry without a group.
inline const QString kUncategorizedId = QStringLiteral("uncategorized");
inline const QString kUncategorizedName = QStringLiteral("Uncategorized");

XCategory uncategorizedCategory(const QString& providerName);

// Moves the items of every category that `categories` does not hold (an id the source does not list, an absent,
// null or empty id) into one "Uncategorized" list at the end, and adds that category to the table when anything
// moved: a panel that lists no categories of a kind, or forgets some, still has every item shown. Returns how many
// items moved. Any thread.
template <typename T>
qsizetype gatherUncategorized(CategoryLists<T>& lists, CategoryTable& categories, const QString& providerName)
{
    const bool allListed = std::all_of(lists.begin(), lists.end(),
                                       [&](const auto& entry) { return categories.find(entry.first) != nullptr; });
    if (allListed)
        return 0;
    std::vector<T> gathered;
    CategoryLists<T> kept;
    for (auto& [id, items] : lists) {
        if (categories.find(id))
            kept.insertOrAssign(id, std::move(items));
        else
            std::move(items.begin(), items.end(), std::back_inserter(gathered));
    }
    const auto moved = static_cast<qsizetype>(gathered.size());
    // Filed under the category they are shown in, so that a detail page or a favourite finds them there.
    std::vector<T>& uncategorized = kept[kUncategorizedId];
    for (T& item : gathered) {
        item.categoryId = kUncategorizedId;
        uncategorized.push_back(std::move(item));
    }
    lists = std::move(kept);
    if (!categories.find(kUncategorizedId))
        categories.insertOrAssign(kUncategorizedId, uncategorizedCategory(providerName));
    return moved;
}

}  // namespace korvid
