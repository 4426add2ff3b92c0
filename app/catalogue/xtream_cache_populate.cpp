/*
 * Rebuilds catalogue records from stored replies without failing on odd content: members are read
 * leniently through StoredItem, and unusable items are skipped. Channels, movies and series share
 * one path: cachedRecord fills a record from its field table, adultDropped decides whether it
 * stays, and group files it under its category id. With the filter on, items are checked against
 * the category table passed in, so the categories have to be read before the items.
 */
#include "app/catalogue/xtream_cache_populate.h"

#include "app/foundation/records/xtream_fields.h"
#include "app/foundation/util/adult_filter.h"
#include "app/foundation/util/force_convert.h"

#include <string_view>

namespace korvid {

namespace {

// An item of a stored reply read by the cache-first rules, which never fail: a missing or null member is absent
// ("", 0); texts take any value's text form, numbers a number or the number its text form spells (else 0).
struct StoredItem {
    const Json& item;

    QString text(std::string_view key) const
    {
        // The key must be null-terminated, because data() hands over no length.
        const auto it = item.find(key.data());
        if (it == item.end() || it->is_null())
            return {};
        return util::forceString(*it);
    }
    qint64 integer(std::string_view key) const
    {
        const auto it = item.find(key.data());
        if (it == item.end() || it->is_null())
            return 0;
        // Only JSON integers are taken directly; a real or a text goes through its text form, so
        // "42" reads as 42.
        if (it->is_number_integer())
            return it->get<qint64>();
        return util::parseLenientInt(util::forceString(*it));
    }
    double real(std::string_view key) const
    {
        const auto it = item.find(key.data());
        if (it == item.end() || it->is_null())
            return 0;
        if (it->is_number())
            return it->get<double>();
        return util::parseLenientDouble(util::forceString(*it));
    }
};

// The cached fields of `item`; none when its identifying fields are not set.
template <const auto& kTable>
std::optional<RecordOf<kTable>> cachedRecord(const Json& item)
{
    // Rows not marked as cached are passed over, so their fields keep the values of a fresh
    // record.
    RecordOf<kTable> record;
    const StoredItem values{item};
    for (const auto& row : kTable) {
        if (row.cached)
            setField(record, row, row.key, values);
    }
    if (!identified<kTable>(record))
        return std::nullopt;
    return record;
}

bool adultDropped(bool adultFilter, const CategoryTable& categories, const QString& categoryId, const QString& name)
{
    if (!adultFilter)
        return false;
    // An empty table says nothing about categories, so only the name is tested then. With a table
    // holding just "5", an item of category "9" is dropped whatever its name.
    return (!categories.empty() && !categories.contains(categoryId)) || util::matchesAdultContent(name);
}

// Items of a list reply grouped by category id; `make` gives none for an item it does not keep.
template <typename T, typename Make>
CategoryLists<T> group(const Json& reply, const CategoryTable& categories, bool adultFilter, Make make)
{
    CategoryLists<T> lists;
    if (!reply.is_array())
        return lists;
    for (const Json& item : reply) {
        if (!item.is_object())
            continue;
        std::optional<T> record = make(item);
        if (!record || adultDropped(adultFilter, categories, record->categoryId, record->name))
            continue;
        // Copied before the record is moved from, since the id is still needed as the key.
        const QString categoryId = record->categoryId;
        // Items with category ids 5, 9, 5 give two lists, and the list for 5 holds its two items
        // in reply order.
        if (auto* list = lists.find(categoryId))
            list->push_back(std::move(*record));
        else
            lists.insertOrAssign(categoryId, std::vector<T>{std::move(*record)});
    }
    return lists;
}

}  // namespace

std::optional<CategoryTable> populateLiveCategories(const Json& reply)
{
    if (!reply.is_array())
        return std::nullopt;
    CategoryTable table;
    for (const Json& item : reply) {
        if (!item.is_object())
            continue;
        const StoredItem values{item};
        const QString id = values.text("category_id");
        const QString name = values.text("category_name");
        if (id.isEmpty() || name.isEmpty())
            continue;
        // A repeated id replaces the earlier entry. No adult filter is applied here, so categories
        // with adult names stay in the table.
        table.insertOrAssign(id, XCategory{id, name, 0, QString()});
    }
    // Unlike populateVodCategories, a reply that keeps nothing counts as none, not as an empty
    // table.
    if (table.empty())
        return std::nullopt;
    return table;
}

CategoryLists<XChannel> populateLiveChannels(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XChannel>(reply, categories, adultFilter, cachedRecord<kChannelFields>);
}

std::optional<CategoryTable> populateVodCategories(const Json& reply, const char* listKey, const QString& providerName,
                                                   bool adultFilter)
{
    const Json* list = &reply;
    if (reply.is_object()) {
        const auto it = reply.find(listKey);
        // A missing key gives a null pointer, which the check below treats like a value that is
        // not a list.
        list = it == reply.end() ? nullptr : &*it;
    }
    if (!list || !list->is_array() || list->empty())
        return std::nullopt;
    CategoryTable table;
    for (const Json& item : *list) {
        // The id is checked on the raw item first, so fromJson only sees objects with a category
        // id.
        if (!item.is_object() || StoredItem{item}.text("category_id").isEmpty())
            continue;
        XCategory category = XCategory::fromJson(item, providerName);
        if (adultFilter && util::matchesAdultContent(category.storedName))
            continue;
        // Taken before the move below, which may empty the category's own id.
        const QString id = category.categoryId;
        table.insertOrAssign(id, std::move(category));
    }
    // May be empty when the filter or the id check dropped every entry; the caller can tell this
    // from none.
    return table;
}

CategoryLists<XStream> populateMovies(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XStream>(reply, categories, adultFilter, cachedRecord<kStreamFields>);
}

CategoryLists<XSeriesInfo> populateSeries(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XSeriesInfo>(reply, categories, adultFilter, cachedRecord<kSeriesInfoFields>);
}

}  // namespace korvid
