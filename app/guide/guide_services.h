#pragma once

#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
}

namespace korvid::guide {

// One row of the guide: a live channel and the source that holds it.
struct GuideChannel {
    QString source{};
    XChannel channel{};
};

// What the TV guide needs of its window: the catalogue, the main screen's channel lists, the guide data, playback
// and the screens it opens. The shell fills it; tests give a recording one. GUI thread only.
struct GuideServices {
    GuideServices(Globals& globalsIn, const glaze::Clock& clockIn) : globals(globalsIn), clock(clockIn) {}

    Globals& globals;
    const glaze::Clock& clock;

    // Whether the favourite channels or all channels (the main screen's lists) hold this channel of the source.
    std::function<bool(bool favoritesOnly, const QString& source, qint64 streamId)> listsChannel;
    // The first of the favourite channels or of all channels; none when the list is empty.
    std::function<std::optional<GuideChannel>(bool favoritesOnly)> firstChannel;
    // Up to 30 channels (favourites when "show_favorites_only" is on) starting five before the source's channel
    // with this id.
    std::function<std::vector<GuideChannel>(const QString& source, const QString& streamId)> channelSlice;
    std::function<int()> favoriteCount;
    std::function<int()> channelCount;
    // A guide channel's programmes that end after `from` and start no later than `to` (Unix seconds), by start;
    // empty while the guide is stale.
    std::function<std::vector<EpgProg>(const QString& epgChannelId, qint64 from, qint64 to)> sortedPrograms;
    std::function<void(const ExtendedChannelInfo& channel)> launchVideo;
    // Closes the main screen's drawers and sheet and shows the full video instead of the guide.
    std::function<void()> leaveGuide;
    // The native video back over the whole window.
    std::function<void()> resizeVideoFull;
    std::function<bool()> drawersOpen;
    // A full redraw of the guide (the clock asks for one at every full and half hour).
    std::function<void()> requestRebuild;
    std::function<void()> openSearch;
    std::function<void()> openFavorites;
    std::function<void(const QString& source, const XStream& movie)> openStreamDetails;
    std::function<void(const QString& source, const XSeriesInfo& series)> openSeriesDetails;
    // Asks the host whether the device has a usable menu button and hands the answer over later (false on this
    // platform, where the host names no system that has one).
    std::function<void(std::function<void(bool usable)> answer)> askMenuButton;
};

}  // namespace korvid::guide
