#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/catalogue_items.h"
#include "app/web_server/live_browse.h"
#include "glaze/clock.h"

#include <algorithm>

namespace korvid::web {
namespace {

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
    auto browse = std::make_shared<LiveBrowse>(globals, source, globals.clock().nowMs() / 1000);
    ApiReply reply;
    reply.nextPiece = [browse](const WindowHop& hop) {
        return browse->nextPiece(hop);
    };
    return reply;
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
