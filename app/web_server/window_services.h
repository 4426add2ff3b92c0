#pragma once

#include "app/foundation/provider_removal.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/stream_launch.h"

#include <QCoroTask>

#include <QtGlobal>

#include <functional>

namespace korvid::plex {
class PlexProviderRegistry;
}

namespace korvid::web {

// What the playback and remote-key routes reach of their window, filled by the window's wiring. The player
// functions are set only together with hasPlayer, which is false early in a window's life. GUI thread only.
struct WindowRemote {
    std::function<bool()> hasPlayer;
    std::function<bool()> isPlaying;
    std::function<void()> playPause;
    std::function<void()> stop;
    std::function<QCoro::Task<qint64>()> positionMs;
    std::function<QCoro::Task<qint64>()> lengthMs;  // 0 for media without a length (a live stream)
    std::function<void(qint64 positionMs)> seekTo;
    std::function<QCoro::Task<double>()> volume;  // 0.0 to 1.0
    std::function<QCoro::Task<>(double volume)> setVolume;
    // A key press and its release for the focused widget of this window (not of whichever window is active).
    std::function<void(Qt::Key key)> pressKey;
    // Starts playback in this window as a choice on the TV would; completes once started, throws when it could not.
    std::function<QCoro::Task<>(QString source, XChannel channel, QString categoryId)> launchChannel;
    // A movie or episode, which playback names as what plays now.
    std::function<QCoro::Task<>(StreamLaunch launch)> launchStream;
};

// What the source routes reach of their window beyond its Globals, filled by the window's wiring. GUI thread only.
struct WindowSources {
    // What a deleted source's removal clears outside the Globals (its cached files, its load progress).
    SourceRemovalServices removal;
    // Loads one source's lists and guide again in the background; the lists it had stay until new ones replace them.
    std::function<void(const QString& sourceName)> refresh;
    // An Xtream source's information on one series (its seasons and episodes); throws when there is none.
    std::function<QCoro::Task<XSeries>(ProviderDetails source, QString seriesId)> seriesDetails;
    // Asks on the TV whether an import may replace the web access password and the Plex sign-in; true only for the
    // user's "Replace".
    std::function<QCoro::Task<bool>()> confirmSecretsReplace;
    // The window's linked Plex servers, which the export lists and the import replaces; none: neither touches them.
    plex::PlexProviderRegistry* plexServers = nullptr;
};

// The remote's mute: the volume read before muting comes back on the next mute, whatever changed in between. It
// outlives the server's starts and stops.
struct MuteState {
    bool isMuted = false;
    double savedVolume = 1.0;
};

}  // namespace korvid::web
