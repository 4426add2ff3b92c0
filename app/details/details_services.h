#pragma once

// The details room holds the movie and series pages and what opens from them; this is all it needs of its window.

#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/stream_launch.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Scope;
}  // namespace glaze

namespace korvid {
class Globals;
}

namespace korvid::details {

// What the detail pages need of the rest of the window, filled by the shell (tests give recording stand-ins). The
// window's values outlive every page. GUI thread only.
struct DetailsServices {
    DetailsServices(Globals& globals_, const glaze::Clock& clock_) : globals(globals_), clock(clock_) {}

    Globals& globals;
    const glaze::Clock& clock;
    // The local path of a source's detail reply (get_vod_info, get_series_info), through the window's HTTP cache.
    // Throws when the download fails.
    std::function<QCoro::Task<QString>(ProviderDetails source, QString vodId)> vodInfoFile;
    std::function<QCoro::Task<QString>(ProviderDetails source, QString seriesId)> seriesInfoFile;
    // Plays a movie or episode in this window, from its progress when above 0; playback names it as what plays.
    std::function<void(const StreamLaunch& launch)> launchStream;
    // The "VLC" button: plays the item in this window (no outside program sees its address).
    std::function<void(const StreamLaunch& launch)> playInPlace;
    // Plays a live channel of the named source, looking up its category (the history's channel cards).
    std::function<void(const QString& providerName, const XChannel& channel)> launchChannel;
    // The title of a channel's programme on air, "" when the guide has none.
    std::function<QString(const XChannel& channel)> programmeTitle;
    // Plays the launch's channel from its archive at targetMs (timeshift), as what plays now at channelRow of its
    // category; false when the switch did not happen.
    std::function<QCoro::Task<bool>(ExtendedChannelInfo launch, qint64 channelRow, qint64 targetMs)> launchArchive;
    // The window's scope: work that goes on after its page closed waits through it (its clock is `clock`), so that
    // nothing after a wait runs for a closed window. Null: work of no window.
    std::shared_ptr<const glaze::Scope> scope;
    // The main screen's favourite lists follow the stored favourites again (when the main screen exists).
    std::function<void()> favoritesChanged;
    // Starts work nobody awaits; its failures go to the window's error handling.
    std::function<void(QCoro::Task<>)> start;
};

}  // namespace korvid::details
