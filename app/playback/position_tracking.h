#pragma once

#include "app/foundation/records/x_stream.h"

#include <QCoroTask>

namespace korvid::playback {

struct PlaybackServices;

inline constexpr int kPositionTrackingMs = 5000;
inline constexpr qint64 kRenderTargetToleranceMs = 3000;
inline constexpr qint64 kZeroDurationLimitMs = 10'000;
inline constexpr qint64 kEpisodeWatchedMs = 1'620'000;
inline constexpr qint64 kMovieWatchedMs = 6'480'000;
inline constexpr double kWatchedShare = 0.97;
inline constexpr qint64 kSheetOfferRemainingMs = 45'000;
inline constexpr qint64 kCountdownOfferRemainingMs = 20'000;

// When the main screen starts: the resume record and the histories are loaded, the user agent is set and sent to
// the host, and position tracking starts (together with the follow-up of an archive's end in timeshift).
QCoro::Task<> initializeVideo(PlaybackServices& window);

// The 5 s position poll; it only tracks while the player plays or waits for its first picture after a seek.
void startPositionTracking(PlaybackServices& window);
void stopPositionTracking(PlaybackServices& window);

// One tracked position: confirms the first picture, keeps the resume position, the title's progress key and the
// watch history current, and hands an episode's end to the next-episode flow. A VOD position above 10 s without a
// known duration is not saved (a stale position of the previous media).
QCoro::Task<> trackVideoPosition(PlaybackServices& window, qint64 positionMs);

// The watch history of the current movie / episode at a position.
void updateWatchHistory(PlaybackServices& window, qint64 positionMs, bool watched = false);
void updateWatchHistoryAsSeries(PlaybackServices& window, qint64 positionMs, bool watched = false);

// An item is an episode by its own stream type, series id or episode code ("S02E03"), never by what played before.
bool isEpisode(const XStream& stream);

void onVideoPlaybackStarted(PlaybackServices& window);

}  // namespace korvid::playback
