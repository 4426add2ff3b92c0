#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "glaze/clock.h"

#include <algorithm>

namespace korvid::web {
namespace {

Json currentProgramme(const Globals& globals, const QString& guideId, std::int64_t nowSeconds)
{
    const std::vector<EpgProg>* programmes = globals.p.epgProgs.find(guideId);
    if (guideId.isEmpty() || !programmes)
        return nullptr;
    const auto running = std::find_if(programmes->begin(), programmes->end(), [&](const EpgProg& programme) {
        return programme.start <= nowSeconds && nowSeconds < programme.end;
    });
    if (running == programmes->end())
        return nullptr;
    return Json{{"title", running->title.toStdString()},
                {"description", running->description.toStdString()},
                {"start", running->start},
                {"stop", running->end}};
}

Json channelItem(const Globals& globals, const QString& source, const QString& categoryId, const QString& categoryName,
                 const XChannel& channel, std::int64_t nowSeconds)
{
    return Json{{"type", "live"},
                {"provider", source.toStdString()},
                {"streamId", channel.streamId},
                {"categoryId", categoryId.toStdString()},
                {"categoryName", categoryName.toStdString()},
                {"name", channel.name.toStdString()},
                {"icon", channel.streamIcon.toStdString()},
                {"epgChannelId", channel.epgChannelId.toStdString()},
                {"epgInfo", currentProgramme(globals, channel.epgChannelId, nowSeconds)}};
}

Json movieItem(const QString& source, const QString& categoryName, const XStream& movie)
{
    return Json{{"type", "movie"},
                {"provider", source.toStdString()},
                {"streamId", movie.streamId.toStdString()},
                {"categoryId", movie.categoryId.toStdString()},
                {"categoryName", categoryName.toStdString()},
                {"name", movie.name.toStdString()},
                {"icon", movie.streamIcon.toStdString()},
                {"rating", movie.rating},
                {"added", movie.added}};
}

Json seriesItem(const QString& source, const QString& categoryName, const XSeriesInfo& series)
{
    return Json{{"type", "series"},
                {"provider", source.toStdString()},
                {"seriesId", series.seriesId.toStdString()},
                {"categoryId", series.categoryId.toStdString()},
                {"categoryName", categoryName.toStdString()},
                {"name", series.name.toStdString()},
                {"icon", series.cover.toStdString()},
                {"rating", series.rating},
                {"plot", series.plot.toStdString()},
                {"releaseDate", series.releaseDate.toStdString()}};
}

Json group(const QString& id, const QString& name, const char* itemsKey, Json items)
{
    return Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {itemsKey, std::move(items)}};
}

ApiReply browseReply(const QString& source, Json groups)
{
    return {200, Json{{"success", true}, {"provider", source.toStdString()}, {"categories", std::move(groups)}}};
}

// Movies and series: hidden categories name live categories only, so a movie or series category is never hidden.
template <typename Item, typename MakeItem>
ApiReply browseVod(Globals& globals, const QString& source, const OrderedMap<QString, CategoryMap<XCategory>>& cats,
                   const OrderedMap<QString, CategoryMap<std::vector<Item>>>& lists, CategoryKind kind,
                   const char* itemsKey, const char* unsupported, MakeItem makeItem)
{
    const Provider* provider = globals.pds.find(source);
    if (!provider)
        return errorReply(404, "Provider not found");
    if (!provider->details.isXtream()) {
        ApiReply reply = browseReply(source, Json::array());
        reply.body["message"] = unsupported;
        return reply;
    }
    Json groups = Json::array();
    const CategoryMap<XCategory>* categories = cats.find(source);
    const CategoryMap<std::vector<Item>>* itemLists = lists.find(source);
    if (categories && itemLists) {
        for (const auto& [id, category] : *categories) {
            const std::vector<Item>* list = itemLists->find(id);
            if (!list || list->empty())
                continue;
            const QString name = globals.categoryName(category, kind);
            Json items = Json::array();
            for (const Item& item : *list)
                items.push_back(makeItem(source, name, item));
            groups.push_back(group(id, name, itemsKey, std::move(items)));
        }
    }
    return browseReply(source, std::move(groups));
}

}  // namespace

ApiReply browseLive(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    Globals& globals = context.globals;
    const QString& source = captures.at(0);
    if (!globals.pds.contains(source))
        return errorReply(404, "Provider not found");
    const QStringList hiddenNames = filters::hiddenCategoryNames(globals.hiddenCategories, source);
    const std::int64_t nowSeconds = globals.clock().nowMs() / 1000;
    Json groups = Json::array();
    const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
    const CategoryMap<std::vector<XChannel>>* channelLists = globals.p.chans.find(source);
    if (categories && channelLists) {
        for (const auto& [id, category] : *categories) {
            const QString name = filters::liveCategoryName(globals, source, id, &category);
            const std::vector<XChannel>* channels = channelLists->find(id);
            if (hiddenNames.contains(name) || !channels)
                continue;
            const std::vector<qint64> hiddenIds = filters::hiddenStreamIds(globals.hiddenChannels, source, id);
            Json items = Json::array();
            for (const XChannel& channel : *channels) {
                if (std::find(hiddenIds.begin(), hiddenIds.end(), channel.streamId) == hiddenIds.end())
                    items.push_back(channelItem(globals, source, id, name, channel, nowSeconds));
            }
            if (!items.empty())
                groups.push_back(group(id, name, "channels", std::move(items)));
        }
    }
    return browseReply(source, std::move(groups));
}

ApiReply browseMovies(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    return browseVod(context.globals, captures.at(0), context.globals.p.vodCats, context.globals.p.vodStreams,
                     CategoryKind::movie, "movies", "This provider type does not support movies", &movieItem);
}

ApiReply browseSeries(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    return browseVod(context.globals, captures.at(0), context.globals.p.seriesCats, context.globals.p.seriesStreams,
                     CategoryKind::series, "series", "This provider type does not support series", &seriesItem);
}

}  // namespace korvid::web
