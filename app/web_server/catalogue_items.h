#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace korvid {
class Globals;
struct XChannel;
struct XStream;
struct XSeriesInfo;
}  // namespace korvid

namespace korvid::web {

// The catalogue's records as the browse and search answers carry them. A channel item holds the programme running
// at `nowSeconds` on its guide channel, or null. GUI thread (they read the window's catalogue).
Json channelItem(const Globals& globals, const QString& source, const QString& categoryId, const QString& categoryName,
                 const XChannel& channel, std::int64_t nowSeconds);
// The same with the programme already looked up: any thread.
Json channelItem(const QString& source, const QString& categoryId, const QString& categoryName, const XChannel& channel,
                 Json programme);
// The programme running at `nowSeconds` on the guide channel, or null. GUI thread.
Json currentProgramme(const Globals& globals, const QString& guideId, std::int64_t nowSeconds);
Json movieItem(const QString& source, const QString& categoryName, const XStream& movie);
Json seriesItem(const QString& source, const QString& categoryName, const XSeriesInfo& series);

// A live category of a source that the TV's browser shows, with the ids of the channels it hides there. Hidden
// categories name live categories only, and single channels are hidden by live category id; movie and series
// categories are never hidden.
struct VisibleLiveCategory {
    QString id;
    QString name;
    std::vector<qint64> hiddenIds;

    [[nodiscard]] bool shows(const XChannel& channel) const;
};

// In catalogue order. GUI thread.
std::vector<VisibleLiveCategory> visibleLiveCategories(const Globals& globals, const QString& source);

// Visits every live channel of the source that the TV's browser shows, in catalogue order, until `visit` returns
// false. GUI thread.
using ChannelVisit = std::function<bool(const QString& categoryId, const QString& categoryName, const XChannel&)>;
void forEachVisibleChannel(const Globals& globals, const QString& source, const ChannelVisit& visit);

}  // namespace korvid::web
