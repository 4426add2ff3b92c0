/*
 * Reports how the catalogue is filled, as an aid for finding out why a source shows nothing.
 * debugProviders() walks the configured sources and both logs and returns their counts, while
 * debugFiltersInfo() compares the ids of one source's categories and channel lists. Both only read
 * the catalogue and answer 200 even when it holds nothing for a source.
 */
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"

namespace korvid::web {
namespace {

template <typename Map>
std::size_t countOf(const Map& perSource, const QString& source)
{
    // A source missing from the map counts as 0. The size is the number of lists, not of their
    // entries: 3 lists holding 500 channels give 3.
    const auto* lists = perSource.find(source);
    return lists ? lists->size() : 0;
}

}  // namespace

// What the catalogue holds per source, counted per category list.
ApiReply debugProviders(ApiContext& context, const ApiRequest&, const QStringList&)
{
    Globals& globals = context.globals;
    Json providers = Json::object();
    // The sources come from globals.pds, so catalogue data kept under a name not found there is
    // left out.
    for (const auto& [name, provider] : globals.pds) {
        const std::size_t categories = countOf(globals.p.cats, name);
        const std::size_t channels = countOf(globals.p.chans, name);
        const std::size_t movies = countOf(globals.p.vodStreams, name);
        const std::size_t series = countOf(globals.p.seriesStreams, name);
        globals.logger().logI(QStringLiteral("LocalWebServer: %1: %2 categories, %3 channel lists, %4 movie lists, "
                                             "%5 series lists")
                                  .arg(name)
                                  .arg(categories)
                                  .arg(channels)
                                  .arg(movies)
                                  .arg(series));
        // These are the list counts from above, so "hasAnyData" turns true with a single list,
        // even an empty one.
        providers[name.toStdString()] = Json{{"categories", categories},
                                             {"channels", channels},
                                             {"vod", movies},
                                             {"series", series},
                                             {"hasAnyData", categories + channels + movies + series > 0}};
    }
    return {200, Json{{"success", true}, {"providers", std::move(providers)}, {"totalProviders", globals.pds.size()}}};
}

// Whether a source's live categories and channel lists use the same ids.
ApiReply debugFiltersInfo(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    Globals& globals = context.globals;
    const QString& source = captures.at(0);
    const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
    const CategoryMap<std::vector<XChannel>>* channels = globals.p.chans.find(source);
    std::size_t matching = 0;
    if (categories && channels) {
        // Counts the categories that have a channel list under their own id. Lists without a
        // category add nothing, which is why both totals are reported beside the matches.
        for (const auto& [id, category] : *categories)
            matching += channels->find(id) ? 1 : 0;
    }
    // One shared id is enough for the OK text: 40 categories with 1 match still get it. No match
    // gives the other text, also when either map is absent.
    return {200, Json{{"success", true},
                      {"provider", source.toStdString()},
                      {"categoriesCount", categories ? categories->size() : 0},
                      {"channelListsCount", channels ? channels->size() : 0},
                      {"totalMatchingIds", matching},
                      {"issue", matching > 0 ? "OK: Categories and channels match"
                                             : "PROBLEM: Categories and channels are indexed differently!"}}};
}

}  // namespace korvid::web
