#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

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
    // Live TV (set once a Plex live controller exists): stops its keep-alive when something else plays.
    std::function<void()> stopLiveKeepAlive;
};

}  // namespace korvid::playback
