#include "app/catalogue/xtream_cache_populate.h"

#include "app/foundation/util/adult_filter.h"
#include "app/foundation/util/force_convert.h"

namespace korvid {

namespace {

// A member as text by its string form; a missing or null member is absent ("").
QString text(const Json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return {};
    return util::forceString(*it);
}

qint64 integer(const Json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    return util::parseLenientInt(util::forceString(*it));
}

double real(const Json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return 0;
    if (it->is_number())
        return it->get<double>();
    return util::parseLenientDouble(util::forceString(*it));
}

bool adultDropped(bool adultFilter, const CategoryTable& categories, const QString& categoryId, const QString& name)
{
    if (!adultFilter)
        return false;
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
        const QString categoryId = record->categoryId;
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
        const QString id = text(item, "category_id");
        const QString name = text(item, "category_name");
        if (id.isEmpty() || name.isEmpty())
            continue;
        table.insertOrAssign(id, XCategory{id, name, 0, QString()});
    }
    if (table.empty())
        return std::nullopt;
    return table;
}

CategoryLists<XChannel> populateLiveChannels(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XChannel>(reply, categories, adultFilter, [](const Json& item) -> std::optional<XChannel> {
        XChannel channel;
        channel.name = text(item, "name");
        channel.streamId = integer(item, "stream_id");
        if (channel.name.isEmpty() || channel.streamId <= 0)
            return std::nullopt;
        channel.streamIcon = text(item, "stream_icon");
        channel.epgChannelId = text(item, "epg_channel_id");
        channel.categoryId = text(item, "category_id");
        channel.tvArchive = integer(item, "tv_archive");
        channel.tvArchiveDuration = integer(item, "tv_archive_duration");
        return channel;
    });
}

std::optional<CategoryTable> populateVodCategories(const Json& reply, const char* listKey, const QString& providerName,
                                                   bool adultFilter)
{
    const Json* list = &reply;
    if (reply.is_object()) {
        const auto it = reply.find(listKey);
        list = it == reply.end() ? nullptr : &*it;
    }
    if (!list || !list->is_array() || list->empty())
        return std::nullopt;
    CategoryTable table;
    for (const Json& item : *list) {
        if (!item.is_object() || text(item, "category_id").isEmpty())
            continue;
        XCategory category = XCategory::fromJson(item, providerName);
        if (adultFilter && util::matchesAdultContent(category.storedName))
            continue;
        const QString id = category.categoryId;
        table.insertOrAssign(id, std::move(category));
    }
    return table;
}

CategoryLists<XStream> populateMovies(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XStream>(reply, categories, adultFilter, [](const Json& item) -> std::optional<XStream> {
        XStream movie;
        movie.name = text(item, "name");
        movie.streamId = text(item, "stream_id");
        if (movie.name.isEmpty() || movie.streamId.isEmpty())
            return std::nullopt;
        movie.categoryId = text(item, "category_id");
        movie.streamIcon = text(item, "stream_icon");
        movie.rating = real(item, "rating");
        movie.added = integer(item, "added");
        movie.containerExtension = text(item, "container_extension");
        return movie;
    });
}

CategoryLists<XSeriesInfo> populateSeries(const Json& reply, const CategoryTable& categories, bool adultFilter)
{
    return group<XSeriesInfo>(reply, categories, adultFilter, [](const Json& item) -> std::optional<XSeriesInfo> {
        XSeriesInfo series;
        series.name = text(item, "name");
        series.seriesId = text(item, "series_id");
        if (series.name.isEmpty() || series.seriesId.isEmpty())
            return std::nullopt;
        series.categoryId = text(item, "category_id");
        series.cast = text(item, "cast");
        series.cover = text(item, "cover");
        series.plot = text(item, "plot");
        series.lastModified = integer(item, "last_modified");
        series.rating = real(item, "rating");
        return series;
    });
}

}  // namespace korvid
