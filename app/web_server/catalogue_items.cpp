#include "app/web_server/catalogue_items.h"

#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"

#include <algorithm>

namespace korvid::web {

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

void forEachVisibleChannel(const Globals& globals, const QString& source, const ChannelVisit& visit)
{
    const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
    const CategoryMap<std::vector<XChannel>>* lists = globals.p.chans.find(source);
    if (!categories || !lists)
        return;
    const QStringList hiddenNames = filters::hiddenCategoryNames(globals.hiddenCategories, source);
    for (const auto& [id, category] : *categories) {
        const QString name = filters::liveCategoryName(globals, source, id, &category);
        const std::vector<XChannel>* channels = lists->find(id);
        if (hiddenNames.contains(name) || !channels)
            continue;
        const std::vector<qint64> hiddenIds = filters::hiddenStreamIds(globals.hiddenChannels, source, id);
        for (const XChannel& channel : *channels) {
            if (std::find(hiddenIds.begin(), hiddenIds.end(), channel.streamId) == hiddenIds.end() &&
                !visit(id, name, channel))
                return;
        }
    }
}

}  // namespace korvid::web
