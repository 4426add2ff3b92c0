/*
 * Searches channels, movies and series of the enabled sources for names that hold all the words of
 * a query. The body is read into a SearchRequest, the query is lower-cased and split once, and
 * each wanted kind then adds its matches to one shared JSON array. Channels come first, then
 * movies, then series, so earlier kinds take up room in the result limit before later ones.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/catalogue_items.h"
#include "glaze/clock.h"

#include <algorithm>

namespace korvid::web {
namespace {

constexpr std::size_t kMostResults = 100;

struct SearchRequest {
    QString query;
    bool live = true;
    bool movies = true;
    bool series = true;
};

SearchRequest readSearch(const QByteArray& bytes)
{
    const Json body = readJsonObject(bytes);
    SearchRequest read;
    // An absent query stays empty and is later refused as too short, while null or a number throws
    // here.
    if (const auto query = body.find("query"); query != body.end()) {
        if (!query->is_string())
            throw TypeError("\"query\" is not a text");
        read.query = qs(query->get<std::string>());
    }
    // An absent flag keeps its default of true, so a body with only a query searches all three
    // kinds. Null is not a boolean and is refused.
    const auto flag = [&](const char* key, bool& into) {
        if (const auto found = body.find(key); found != body.end()) {
            if (!found->is_boolean())
                throw TypeError(std::string("\"") + key + "\" is not a boolean");
            into = found->get<bool>();
        }
    };
    flag("showLiveTV", read.live);
    flag("showMovies", read.movies);
    flag("showSeries", read.series);
    return read;
}

// Every word is somewhere in the name, in any order.
bool matchesAllWords(const QString& name, const QStringList& words)
{
    // Only the name is lower-cased here, so the words must arrive in lower case, as search()
    // passes them. With "news bbc", "BBC News" matches and "BBC One" does not.
    const QString lower = name.toLower();
    return std::all_of(words.begin(), words.end(), [&](const QString& word) { return lower.contains(word); });
}

bool searchable(const Provider& provider, bool xtreamOnly)
{
    return provider.details.enabled && (!xtreamOnly || provider.details.isXtream());
}

void findChannels(Globals& globals, const QStringList& words, Json& results)
{
    // Read once, so all channel items of a search are built for the same moment.
    const std::int64_t nowSeconds = globals.clock().nowMs() / 1000;
    for (const auto& [source, provider] : globals.pds) {
        if (!searchable(provider, false))
            continue;
        forEachVisibleChannel(globals, source, [&](const QString& id, const QString& name, const XChannel& channel) {
            if (matchesAllWords(channel.name, words))
                results.push_back(channelItem(globals, source, id, name, channel, nowSeconds));
            return results.size() < kMostResults;
        });
    }
}

template <typename Item, typename MakeItem>
void findVod(Globals& globals, const OrderedMap<QString, CategoryMap<XCategory>>& cats,
             const OrderedMap<QString, CategoryMap<std::vector<Item>>>& lists, CategoryKind kind,
             const QStringList& words, MakeItem makeItem, Json& results)
{
    for (const auto& [source, provider] : globals.pds) {
        const CategoryMap<XCategory>* categories = cats.find(source);
        const CategoryMap<std::vector<Item>>* itemLists = lists.find(source);
        // Movies and series are searched only in Xtream sources, and a source with no loaded
        // categories or lists is skipped.
        if (!searchable(provider, true) || !categories || !itemLists)
            continue;
        // The walk follows the category map, so items stored under an id that is not in it are not
        // found.
        for (const auto& [id, category] : *categories) {
            const std::vector<Item>* items = itemLists->find(id);
            if (!items)
                continue;
            const QString name = globals.categoryName(category, kind);
            for (const Item& item : *items) {
                // Tested before adding and against the shared array, so when channels have already
                // filled it no movie or series is added. The return ends the search over the
                // remaining sources too.
                if (results.size() >= kMostResults)
                    return;
                if (matchesAllWords(item.name, words))
                    results.push_back(makeItem(source, name, item));
            }
        }
    }
}

}  // namespace

// Over the enabled sources, with the TV browser's filters; 100 results at most.
ApiReply search(ApiContext& context, const ApiRequest& request, const QStringList&)
{
    SearchRequest read;
    try {
        read = readSearch(request.body);
    } catch (const std::exception& error) {
        return errorReply(400, "Search error", QString::fromUtf8(error.what()));
    }
    // Measured on the query as sent, before it is split, so spaces count towards the 2 characters.
    if (read.query.size() < 2)
        return errorReply(400, "Query too short", QStringLiteral("Search query must be at least 2 characters"));
    const QStringList words = read.query.toLower().split(u' ', Qt::SkipEmptyParts);
    Globals& globals = context.globals;
    Json results = Json::array();
    if (read.live)
        findChannels(globals, words, results);
    if (read.movies)
        findVod(globals, globals.p.vodCats, globals.p.vodStreams, CategoryKind::movie, words, &movieItem, results);
    if (read.series)
        findVod(globals, globals.p.seriesCats, globals.p.seriesStreams, CategoryKind::series, words, &seriesItem,
                results);
    // Taken before the results are moved into the reply, since the moved-from array no longer has
    // its size. It counts the results returned, not all the matches there might be.
    const std::size_t count = results.size();
    return {200, Json{{"success", true},
                      {"query", read.query.toStdString()},
                      {"results", std::move(results)},
                      {"totalResults", count}}};
}

}  // namespace korvid::web
