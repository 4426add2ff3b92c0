/*
 * Lists a source's live categories, and the channels of one of them, straight from the catalogue
 * without asking the hidden lists. Both handlers build the whole answer at once. A source or
 * category that is not found gives status 200 with an empty array, not an error.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"

namespace korvid::web {

// Every live category of a source, hidden or not, for a page's filter editor.
ApiReply filterCategories(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    Globals& globals = context.globals;
    const QString& source = captures.at(0);
    // Started as an array so that an empty result is written as [] and not as null.
    Json categories = Json::array();
    if (const CategoryMap<XCategory>* cats = globals.p.cats.find(source)) {
        for (const auto& [id, category] : *cats) {
            const QString name = category.categoryName(globals.categoryNameCache, source, CategoryKind::live);
            categories.push_back(Json{{"id", id.toStdString()}, {"name", name.toStdString()}});
        }
    }
    globals.logger().logI(QStringLiteral("LocalWebServer: %1 categories for %2").arg(categories.size()).arg(source));
    return {200,
            Json{{"success", true}, {"providerName", source.toStdString()}, {"categories", std::move(categories)}}};
}

// Every channel of one category, hidden or not.
ApiReply filterChannels(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    // The route must capture the source first and the category id second, as at() requires both to
    // be present.
    const QString& source = captures.at(0);
    const QString& categoryId = captures.at(1);
    Json channels = Json::array();
    // The lookup goes by source, then by category id. A miss at either level leaves the array
    // empty, so the answer does not tell an unknown category from an empty one.
    if (const auto* lists = context.globals.p.chans.find(source)) {
        if (const std::vector<XChannel>* list = lists->find(categoryId)) {
            for (const XChannel& channel : *list)
                channels.push_back(Json{{"streamId", channel.streamId},
                                        {"name", channel.name.toStdString()},
                                        {"icon", channel.streamIcon.toStdString()}});
        }
    }
    return {200, Json{{"success", true},
                      {"providerName", source.toStdString()},
                      {"categoryId", categoryId.toStdString()},
                      {"channels", std::move(channels)}}};
}

}  // namespace korvid::web
