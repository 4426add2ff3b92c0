/*
 * Turns catalogue records into JSON items and decides which live channels a source shows. Hiding
 * works in two steps: visibleLiveCategories() drops hidden categories by name and attaches to the
 * rest their hidden channel ids, which shows() then tests channel by channel.
 * forEachVisibleChannel() joins both steps into one walk over the channel lists. Nothing is cached
 * here, so each call reads the catalogue and the hidden lists as they stand.
 */
#include "app/web_server/catalogue_items.h"

#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"

#include <algorithm>

namespace korvid::web {

Json currentProgramme(const Globals& globals, const QString& guideId, std::int64_t nowSeconds)
{
    const std::vector<EpgProg>* programmes = globals.p.epgProgs.find(guideId);
    // A channel without a guide id has no programme, even if the guide held a list under the empty
    // key.
    if (guideId.isEmpty() || !programmes)
        return nullptr;
    // The end is exclusive, so back-to-back programmes never both match: with 100-200 and 200-300,
    // second 200 belongs to the later one. Where programmes overlap, the first in stored order
    // wins.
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
    return channelItem(source, categoryId, categoryName, channel,
                       currentProgramme(globals, channel.epgChannelId, nowSeconds));
}

Json channelItem(const QString& source, const QString& categoryId, const QString& categoryName, const XChannel& channel,
                 Json programme)
{
    return Json{{"type", "live"},
                {"provider", source.toStdString()},
                {"streamId", channel.streamId},
                {"categoryId", categoryId.toStdString()},
                {"categoryName", categoryName.toStdString()},
                {"name", channel.name.toStdString()},
                {"icon", channel.streamIcon.toStdString()},
                {"epgChannelId", channel.epgChannelId.toStdString()},
                {"epgInfo", std::move(programme)}};
}

Json movieItem(const QString& source, const QString& categoryName, const XStream& movie)
{
    // The category id comes from the movie itself but the name from the caller, who must pass the
    // name belonging to that id.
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

bool VisibleLiveCategory::shows(const XChannel& channel) const
{
    // The ids were gathered for this category alone, so a channel hidden here can still show in
    // another category.
    return std::find(hiddenIds.begin(), hiddenIds.end(), channel.streamId) == hiddenIds.end();
}

std::vector<VisibleLiveCategory> visibleLiveCategories(const Globals& globals, const QString& source)
{
    std::vector<VisibleLiveCategory> visible;
    const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
    if (!categories)
        return visible;
    const QStringList hiddenNames = filters::hiddenCategoryNames(globals.hiddenCategories, source);
    for (const auto& [id, category] : *categories) {
        // Hiding goes by the name computed here, not by id, so categories of one source that share
        // a name are hidden together. The name is compared before it is moved into the result.
        QString name = filters::liveCategoryName(globals, source, id, &category);
        if (!hiddenNames.contains(name))
            visible.push_back({id, std::move(name), filters::hiddenStreamIds(globals.hiddenChannels, source, id)});
    }
    return visible;
}

void forEachVisibleChannel(const Globals& globals, const QString& source, const ChannelVisit& visit)
{
    const CategoryMap<std::vector<XChannel>>* lists = globals.p.chans.find(source);
    if (!lists)
        return;
    for (const VisibleLiveCategory& category : visibleLiveCategories(globals, source)) {
        // The walk starts from the categories: one without a channel list is passed over, and a
        // list whose id has no category is not visited.
        const std::vector<XChannel>* channels = lists->find(category.id);
        for (std::size_t i = 0; channels && i < channels->size(); ++i) {
            // shows() is tested first, so the visitor never receives a hidden channel. A false
            // from it ends the whole walk, not just this category.
            if (category.shows((*channels)[i]) && !visit(category.id, category.name, (*channels)[i]))
                return;
        }
    }
}

}  // namespace korvid::web
