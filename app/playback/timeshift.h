#pragma once

#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_channel.h"

#include <QString>

#include <QCoroTask>

namespace korvid::playback {

struct PlaybackServices;

inline constexpr int kTimeshiftSeekDebounceMs = 300;
inline constexpr int kTimeshiftUrlRefreshMs = 60'000;
inline constexpr qint64 kTimeshiftFallbackMinutes = 61;

// Whether leaving timeshift also plays the channel live: a launch that leaves it plays the channel itself.
enum class TimeshiftExit { playLive, withoutRelaunch };

// True when the server keeps an archive of the channel (tv_archive 1 and at least one day).
bool supportsTimeshift(const XChannel& channel);

QCoro::Task<> startTimeshiftMode(PlaybackServices& window, XChannel channel);
// Leaves timeshift (nothing when it is off): the waiting seek and the refresh stop, the host is told, and unless
// told otherwise the channel plays live again (its live address when it is no longer in the catalogue). False when
// timeshift was off.
QCoro::Task<bool> exitTimeshiftMode(PlaybackServices& window, TimeshiftExit exit = TimeshiftExit::playLive);

// The operations below answer whether they acted, so that callers confirm only what happened: false for a channel
// without an archive, and where the operation says so.

// The one operation that moves the player in the archive; the target is clamped to the archive window.
QCoro::Task<bool> seekToTimeshiftTime(PlaybackServices& window, qint64 targetMs, XChannel channel,
                                      ProviderDetails source);
// Plays the archive from targetMs (clamped to the archive window), records it as the position and its distance
// behind live as the offset, and keeps the address current from there.
QCoro::Task<bool> seekTimeshiftTo(PlaybackServices& window, qint64 targetMs, XChannel channel, ProviderDetails source);
// Rewind and fast forward add up and end in one seek 300 ms after the last press. Fast forward does nothing (false)
// outside timeshift and when the position is already live.
QCoro::Task<bool> rewindTimeshift(PlaybackServices& window, int seconds, XChannel channel, ProviderDetails source);
QCoro::Task<bool> fastForwardTimeshift(PlaybackServices& window, XChannel channel, ProviderDetails source);
// fraction 0 is the oldest archived time, 1 is now; clamped to 0..1.
QCoro::Task<bool> jumpToTimeshiftPosition(PlaybackServices& window, XChannel channel, ProviderDetails source,
                                          double fraction);
// False when they fail (logged).
QCoro::Task<bool> jumpToCurrentProgramStart(PlaybackServices& window, XChannel channel, ProviderDetails source);
QCoro::Task<bool> jumpToPreviousProgramStart(PlaybackServices& window, XChannel channel, ProviderDetails source);
void cancelPendingTimeshiftSeek(PlaybackServices& window);

// "<url>/timeshift/<user>/<password>/<minutes>/<YYYY-MM-DD:HH-MM in UTC>/<stream id>.ts|.m3u8". The minutes cover
// the programme on air (61 without a guide) and at least the time from the target to now, so a long rewind does
// not stop before it reaches live.
QString generateTimeshiftURL(PlaybackServices& window, const ProviderDetails& source, const XChannel& channel,
                             qint64 targetMs);
// The same local minute with seconds and fractions cut off.
qint64 roundToMinuteBoundary(qint64 timeMs);

// "LIVE", "-45s", "-3m", "-3m 20s", "-2h 0m", "-1d 4h": how far behind live the position is.
QString getCurrentTimeshiftPositionString(PlaybackServices& window);
// The same text for a distance behind live in whole seconds ("LIVE" under 30 s).
QString timeshiftPositionText(qint64 behindSeconds);
qint64 getCurrentTimeshiftPositionSeconds(PlaybackServices& window);
// "<programme title> (<share played>%)" of the guide programme at the position; empty outside timeshift.
QString getCurrentProgramInfo(PlaybackServices& window, const XChannel& channel);

// The archive ended while in timeshift: play the refreshed address at the same distance behind live.
QCoro::Task<> onTimeshiftMediaEnded(PlaybackServices& window);

}  // namespace korvid::playback
