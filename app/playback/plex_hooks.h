#pragma once

#include "app/foundation/records/x_channel.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvid::playback {

// What playback control asks of the window's Plex playback (its tracker and controllers), filled by the shell at
// window start. Unset hooks mean no Plex in this window: nothing is tracked and no Plex playback is recognised.
// A live-TV controller joins through the same set (its keep-alive and live timeline) without playback control
// knowing the Plex client. Whether the tracker follows a playback now is PlayerGlobals::plexPlaybackActive. GUI thread
// only.
struct PlexHooks {
    // A position (ms) and the media's duration (ms, 0 or less when unknown) for the tracker; it reports what is due.
    std::function<QCoro::Task<>(qint64 positionMs, qint64 durationMs)> positionUpdate;
    std::function<void()> pause;
    std::function<void()> stopTracker;
    // Re-attaches the tracker to the last Plex playback (its persisted context) with a service of its own, when
    // that playback is the item `ratingKey`.
    std::function<QCoro::Task<>(QString ratingKey)> resumeTracker;
    // The next-episode flow of Plex series: the prompt (`automatic`: raised near the end by itself) and playing
    // the next episode at once.
    std::function<void(bool automatic)> offerNextEpisode;
    std::function<void()> playNextEpisode;
    // A stored Plex address with the window's token added back where its server may receive it.
    std::function<QString(const QString& address)> addToken;
    // Live TV: the keep-alive of the Plex live session ends when the player stops or fails, and follows the
    // address the player is given when a retry switches it.
    std::function<void()> stopLiveKeepAlive;
    std::function<void(const QString& address)> refreshLiveKeepAlive;
    // Tunes and plays the channel of a Plex entry of the live-channel history again; false (logged) when it could
    // not. Never throws.
    std::function<QCoro::Task<bool>(XChannel channel, std::optional<QString> providerName)> resumeLiveChannel;
};

}  // namespace korvid::playback
