/*
 * Reads stored list replies and brings one kind's categories and items into the state the
 * catalogue keeps. settleXtreamPart works in a fixed order: gather items without a listed
 * category, filter the categories, then filter the items against the categories that are left.
 * Both inputs are changed in place, and an absent optional means that half of the part has nothing
 * to offer. The filters count what they drop, for the log only.
 */
#include "app/catalogue/xtream_list_reading.h"

#include "app/caches/atomic_file.h"
#include "app/caches/gzip.h"
#include "app/catalogue/uncategorized_items.h"
#include "app/foundation/util/adult_filter.h"

#include <stdexcept>

namespace korvid {

namespace {

// Keeps the entries for which keep(id, value) is true, in order; a rebuild, so any number may go at once.
template <typename V, typename Keep>
qsizetype keepEntries(OrderedMap<QString, V>& map, Keep keep)
{
    OrderedMap<QString, V> kept;
    qsizetype dropped = 0;
    for (auto& [id, value] : map) {
        // The value is moved only after keep has seen it, so the test can read it in full. Entries
        // that fail it go away with the old map.
        if (keep(id, value))
            kept.insertOrAssign(id, std::move(value));
        else
            ++dropped;
    }
    map = std::move(kept);
    return dropped;
}

template <typename T>
qsizetype filterAdultStreams(CategoryLists<T>& lists, const CategoryTable& categories)
{
    // Counts items, not lists: dropping a category list of 40 and two adult names elsewhere gives
    // 42. That is why the number of lists returned by keepEntries is ignored.
    qsizetype removed = 0;
    keepEntries(lists, [&](const QString& id, const std::vector<T>& items) {
        // The table has already lost its adult categories, so a list whose id is missing from it
        // belongs to a dropped one.
        if (categories.contains(id))
            return true;
        removed += static_cast<qsizetype>(items.size());
        return false;
    });
    // Adult items can also sit in ordinary categories. A list emptied here keeps its entry.
    for (auto& entry : lists)
        removed += static_cast<qsizetype>(
            std::erase_if(entry.second, [&](const T& item) { return util::matchesAdultContent(item.name); }));
    return removed;
}

}  // namespace

QByteArray storedReplyText(const QString& path)
{
    QString error;
    std::optional<QByteArray> bytes = readWholeFile(path, &error);
    // A failed read becomes an exception that carries the path and the reason, so callers must be
    // ready to catch it.
    if (!bytes)
        throw std::runtime_error("Cannot read reply file " + utf8(path) + ": " + utf8(error));
    return gunzipOrRaw(std::move(*bytes));
}

void filterAdultCategories(const Logger& log, CategoryNameCache& names, const QString& source, CategoryTable& cats,
                           CategoryKind kind, const QString& filterLabel)
{
    // The name tested comes from categoryName with the name cache, whereas the cache-first start
    // tests the stored name.
    const qsizetype removed = keepEntries(cats, [&](const QString&, const XCategory& category) {
        return !util::matchesAdultContent(category.categoryName(names, source, kind));
    });
    if (removed > 0)
        log.logI(QStringLiteral("IsolateLogic [%1]: Filtered %2 %3").arg(source).arg(removed).arg(filterLabel));
}

template <typename T>
void settleXtreamPart(const Logger& log, CategoryNameCache& names, const QString& source, bool adultFilter,
                      CategoryKind kind, const XtreamPartLabels& labels, std::optional<CategoryTable>& cats,
                      std::optional<CategoryLists<T>>& lists)
{
    // Gathered before the filter: items of an adult category must go with their category, not move to another.
    if (cats && lists) {
        const qsizetype gathered = gatherUncategorized(*lists, *cats, source);
        if (gathered > 0)
            log.logI(QStringLiteral("IsolateLogic [%1]: %2 %3 without a listed category kept under \"%4\"")
                         .arg(source)
                         .arg(gathered)
                         .arg(labels.items, kUncategorizedName));
    }
    // With the filter off the part is finished here, but the gathering above has already been
    // done.
    if (!adultFilter)
        return;
    // Must run before filterAdultStreams, which recognises an adult category by its absence from
    // this table.
    if (cats)
        filterAdultCategories(log, names, source, *cats, kind, labels.categoryFilter);
    // An empty but present set of lists stays present, even when the categories are absent.
    if (!lists || lists->empty())
        return;
    // Without its categories the filter cannot tell adult lists apart: the part is left out and keeps what is
    // stored for it.
    if (!cats) {
        // Reset, not cleared: an empty set of lists would say that the source has no items.
        lists.reset();
        return;
    }
    const qsizetype removed = filterAdultStreams(*lists, *cats);
    if (removed > 0)
        log.logI(QStringLiteral("IsolateLogic [%1]: Filtered %2 %3").arg(source).arg(removed).arg(labels.itemFilter));
}

// The template's body is visible only in this source file, so each item type used elsewhere needs
// its instantiation here; a new type without one fails to link.
template void settleXtreamPart<XChannel>(const Logger&, CategoryNameCache&, const QString&, bool, CategoryKind,
                                         const XtreamPartLabels&, std::optional<CategoryTable>&,
                                         std::optional<CategoryLists<XChannel>>&);
template void settleXtreamPart<XStream>(const Logger&, CategoryNameCache&, const QString&, bool, CategoryKind,
                                        const XtreamPartLabels&, std::optional<CategoryTable>&,
                                        std::optional<CategoryLists<XStream>>&);
template void settleXtreamPart<XSeriesInfo>(const Logger&, CategoryNameCache&, const QString&, bool, CategoryKind,
                                            const XtreamPartLabels&, std::optional<CategoryTable>&,
                                            std::optional<CategoryLists<XSeriesInfo>>&);

}  // namespace korvid
