/*
 * Turns the catalogue held in the globals into the rows of the category column. Live rows span all
 * registered sources and are pushed in step with a lookup that tells what each row stands for,
 * which the two row searches then scan. Movie and series rows cover one source and carry just
 * their category id.
 */
#include "app/browse/browse_rows.h"

#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"

#include <algorithm>

namespace korvid::browse {

qint64 CategoryRows::favoritesRow() const
{
    for (size_t i = 0; i < lookup.size(); ++i) {
        if (lookup[i] && lookup[i]->isFavorites())
            return static_cast<qint64>(i);
    }
    return -1;
}

qint64 CategoryRows::categoryRow(const QString& source, const QString& categoryId) const
{
    for (size_t i = 0; i < lookup.size(); ++i) {
        const auto& entry = lookup[i];
        // The kind is compared first because header and favourites entries leave categoryId empty
        // and could otherwise match an empty id.
        if (entry && entry->kind == LookupEntry::Kind::Category && entry->source == source &&
            entry->categoryId == categoryId)
            return static_cast<qint64>(i);
    }
    return -1;
}

// By the source's kind: the Xtream form keeps its HLS tick in the same stored flag, and an HLS account still has
// movies and series.
bool isM3uSource(const Globals& globals, const QString& source)
{
    const Provider* provider = globals.pds.find(source);
    return provider && provider->details.isM3uProvider();
}

bool doesProviderSupportContentType(const Globals& globals, const QString& source, ListType listType)
{
    // An unregistered source must be turned away here: isM3uSource() answers false for it, and the
    // line below would then report support for every list type.
    if (!globals.pds.find(source))
        return false;
    return !isM3uSource(globals, source) || listType == ListType::Tv;
}

CategoryRows prepareLiveRows(Globals& globals)
{
    // Each push to rows is paired with one to lookup; a row without its entry would shift the
    // meaning of all rows after it.
    CategoryRows out;
    if (!globals.favorites.empty()) {
        out.rows.push_back(
            {QStringLiteral("Favorites (%1)").arg(globals.favorites.size()), QStringLiteral("favorites")});
        out.lookup.emplace_back(LookupEntry{LookupEntry::Kind::Favorites, {}, {}});
    }
    QStringList sources;
    for (const auto& [name, provider] : globals.pds)
        sources << name;
    // Names that differ only in case compare equal here and keep the order the provider list gave
    // them.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    for (const QString& source : sources) {
        const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
        if (!categories)
            continue;
        out.rows.push_back({source, QStringLiteral("header")});
        out.lookup.emplace_back(LookupEntry{LookupEntry::Kind::Header, source, {}});
        const CategoryMap<std::vector<XChannel>>* channels = globals.p.chans.find(source);
        // This tells whether the source has channel lists at all. Without them, categories are
        // shown with a count of 0; once there are some, an empty category is dropped below.
        const bool hasChannels = channels && channels->size() > 0;
        const QStringList hidden = filters::hiddenCategoryNames(globals.hiddenCategories, source);
        for (const auto& [id, category] : *categories) {
            const std::vector<XChannel>* list = channels ? channels->find(id) : nullptr;
            const qint64 count = list ? static_cast<qint64>(list->size()) : 0;
            const QString name = filters::liveCategoryName(globals, source, id, &category);
            // Done before the hidden check, so a hidden category's name is cached too. A name
            // equal to the id says nothing new and is not stored.
            if (!name.isEmpty() && name != id)
                globals.cacheCategoryName(id, name, source);
            // Hidden categories are matched by display name, not by id.
            if (hidden.contains(name) || (hasChannels && count == 0))
                continue;
            out.rows.push_back({QStringLiteral("%1 (%2)").arg(name).arg(count), id});
            out.lookup.emplace_back(LookupEntry{LookupEntry::Kind::Category, source, id});
        }
    }
    return out;
}

std::vector<ListItemData> movieSeriesRows(Globals& globals, const QString& source, ListType listType)
{
    std::vector<ListItemData> rows;
    if (isM3uSource(globals, source))
        return rows;
    // Generic because movies and series are kept in maps of different item types.
    auto build = [&](const auto& streams, const auto& cats, CategoryKind kind) {
        const auto* byCategory = streams.find(source);
        const auto* names = cats.find(source);
        if (!byCategory || !names || byCategory->size() == 0 || names->size() == 0)
            return;
        // Walks the items rather than the category records, so items whose category has no record
        // still get a row, such as "Unknown (12)".
        for (const auto& [id, items] : *byCategory) {
            if (items.empty())
                continue;
            const XCategory* category = names->find(id);
            const QString name = category ? globals.categoryName(*category, kind) : QStringLiteral("Unknown");
            rows.push_back({QStringLiteral("%1 (%2)").arg(name).arg(items.size()), id});
        }
    };
    if (listType == ListType::Movies)
        build(globals.p.vodStreams, globals.p.vodCats, CategoryKind::movie);
    else if (listType == ListType::Series)
        build(globals.p.seriesStreams, globals.p.seriesCats, CategoryKind::series);
    return rows;
}

}  // namespace korvid::browse
