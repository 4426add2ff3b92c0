/*
 * Files display names in one nested hash per category kind, keyed by source and then by category
 * id, so equal ids from two sources stay apart. A lookup walks the same levels and stops at the
 * first miss.
 */
#include "app/foundation/records/category_name_cache.h"

#include "app/foundation/log/logger.h"

namespace korvid {

void CategoryNameCache::cacheCategoryName(const QString& categoryId, const QString& categoryName,
                                          const QString& providerName, CategoryKind kind)
{
    if (categoryId.isEmpty() || categoryName.isEmpty() || providerName.isEmpty())
        return;
    // The source's table is created on its first name; caching an id again replaces the earlier
    // name.
    _names[index(kind)][providerName].insert(categoryId, categoryName);
}

std::optional<QString> CategoryNameCache::getCachedCategoryName(const QString& categoryId, const QString& providerName,
                                                                CategoryKind kind) const
{
    if (categoryId.isEmpty() || providerName.isEmpty())
        return std::nullopt;
    const Names& names = _names[index(kind)];
    auto source = names.constFind(providerName);
    if (source == names.cend())
        return std::nullopt;
    auto name = source->constFind(categoryId);
    if (name == source->cend())
        return std::nullopt;
    return *name;
}

void CategoryNameCache::logOnce(const QString& key, const QString& line)
{
    if (_loggedFallbackReturnKeys.contains(key))
        return;
    // The key is recorded even with no logger set, so its line stays unlogged if a logger arrives
    // later.
    _loggedFallbackReturnKeys.insert(key);
    if (_logger)
        _logger->logI(line);
}

}  // namespace korvid
