#pragma once

#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/extended_channel_info.h"
#include "app/playback/plex_hooks.h"
#include "app/playback/timeshift_state.h"
#include "app/playback/tuner_listen.h"
#include "app/sources/listen_ports.h"
#include "glaze/clock.h"
#include "glaze/value.h"

#include <functional>

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::playback {

// The window's playback values that launches, the channel client and the player-state handlers share, besides
// those the foundation keeps (current address, source, stream, resume record). One per window, owned by its App;
// GUI thread only.
struct PlayerGlobals {
    bool isInTimeshiftMode = false;
    QString currentOriginalUrl;
    QString currentProxyMediaId;
    // The last player error's details (message, httpCode, details); cleared when another address is launched.
    std::optional<glaze::ValueMap> lastPlaybackError;
    // "resume", "pause", "stop", "restart", "shutdown" (or "shutdown_requested"); empty until the first event.
    QString appLifecycleState;
    qint64 currentStreamTotalDurationMillis = 0;
    QString currentChannelName;
    // The catalogue channel that plays live, as its launch handed it over; none while anything else plays. Its
    // archive decides whether the host offers timeshift, through every switch of the media until the next launch.
    std::optional<ExtendedChannelInfo> liveChannel;
    bool isSeriesPlayback = false;
    bool isMoviePlayback = false;
    QString currentSeriesName;

    // The track lists of the media as the host last reported them (track description maps).
    glaze::ValueList tracksInfo;
    glaze::ValueList audioTracks;
    glaze::ValueList spuTracks;

    // Multi-view selection: the next chosen channel goes to a tile (replacing the active one when mvSelectReplace).
    bool mvSelectMode = false;
    bool mvSelectReplace = false;
    // The names of the channels last added to / put into a tile; each new name is announced on its stream.
    QString mvAdded;
    QString mvReplaced;
    BroadcastStream<QString> mvAddedNotifier;
    BroadcastStream<QString> mvReplacedNotifier;

    // The window's tuners and its machine's interface addresses (tests give their own); none: no tuner plays.
    TunerControl* tuners = nullptr;
    std::function<std::vector<InterfaceAddress>()> interfaceAddresses = systemInterfaceAddresses;
    // A free local port for a tuner stream on a listen address (tests whose interfaces are made up give their own).
    std::function<std::optional<quint16>(const QHostAddress&)> takeListenPort = [](const QHostAddress& address) {
        return homerun::ListenPorts::process().take(address);
    };

    // The launch module's own values.
    QString lastLaunchedUrl;
    std::vector<qint64> videoRetryHistory;  // Unix ms of the retries of lastLaunchedUrl

    TimeshiftState timeshift;

    // Position tracking: the 5 s poll, the position of its previous step, and the follow-up of a media end.
    std::unique_ptr<glaze::Timer> positionTrackingTimer;
    std::optional<qint64> lastTrackedPositionMs;
    QMetaObject::Connection mediaEndFollower;
    // Where tracking hands an episode's end to the next-episode flow; unset means the series helper (tests watch).
    std::function<void(bool showCountdown)> offerNextEpisode;
    std::function<void()> playNextEpisode;

    // Plex: the window's Plex playback, and the values its controllers and tracker share with playback control.
    PlexHooks plex;
    bool plexPlaybackActive = false;  // a Plex playback is being tracked
    QString currentPlexStreamUrl;     // the Plex live stream's address (live TV); VOD leaves it empty
    QString plexLiveHlsFallbackUrl;   // the HLS transcode address of the current Plex live stream
    bool plexLiveHlsFallbackActive = false;
    bool plexTrackerResumeInProgress = false;
};

}  // namespace korvid::playback
