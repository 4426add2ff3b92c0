#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"
#include "glaze/value.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace korvid::overlays {

// What the live-TV sheet's controls use of playback control and the player, filled in by the main screen. The
// timeshift operations use the source being played and fail (throw) when none has been played yet; each answers
// whether it acted, so that the sheet confirms only what happened. An empty function means the neighbour is not
// there. GUI thread only.
struct LiveSheetServices {
    // Playback control's timeshift state.
    std::function<bool()> isInTimeshiftMode;
    // The wall-clock time being played (Unix ms); none outside timeshift.
    std::function<std::optional<qint64>()> timeshiftPosition;
    // "LIVE" or how far behind live the position is ("-45s", "-2h 5m").
    std::function<QString()> timeshiftPositionString;
    std::function<qint64()> timeshiftPositionSeconds;
    // The same text for a position that is not played yet (a scrub in progress).
    std::function<QString(qint64 positionMs)> positionTextAt;
    // "<title> (<percent>%)" of the guide programme at the timeshift position, or empty.
    std::function<QString(const XChannel&)> currentProgramInfo;
    // The guide's programme on air now on the channel, or none.
    std::function<std::optional<EpgProg>(const XChannel&)> programmeOnAir;
    // The channel's picture address (its own icon, else its guide channel's).
    std::function<QString(const XChannel&)> bestIcon;

    std::function<QCoro::Task<bool>(int seconds, XChannel)> rewind;
    std::function<QCoro::Task<bool>(XChannel)> fastForward;
    std::function<QCoro::Task<bool>(XChannel, double fraction)> jumpToPosition;
    std::function<QCoro::Task<bool>(XChannel)> jumpToCurrentProgramStart;
    std::function<QCoro::Task<bool>(XChannel)> jumpToPreviousProgramStart;
    // Leaves timeshift and plays live: the channel being played again, else the live address timeshift left; false
    // when it was off.
    std::function<QCoro::Task<bool>()> exitTimeshiftMode;
    // Plays the archive from a time (clamped to the archive window) and records it as the timeshift position.
    std::function<QCoro::Task<bool>(qint64 targetMs, XChannel)> seekTo;
    // Plays the channel of the named source live after finding its category; false when that source (enabled) does
    // not hold it.
    std::function<QCoro::Task<bool>(QString source, XChannel)> launchVideoChan;
    // A Plex live channel from the history under a source name; false when it could not be started.
    std::function<QCoro::Task<bool>(XChannel, QString providerName)> resumePlexChannel;

    // The player: whether the window has one (its channel client), whether it is stopped, stop, and a change of its
    // playing or stopped state (told until receiver goes).
    std::function<bool()> hasPlayer;
    std::function<bool()> isStopped;
    std::function<void()> stop;
    std::function<void(QObject* receiver, std::function<void()> changed)> watchPlayer;
    // The current item's track maps, for the track-count badges.
    std::function<glaze::ValueList()> tracksInfo;

    // The programme-history dialog of an archive channel, over the sheet; it calls close when it goes.
    std::function<void(const XChannel&, std::function<void()> close)> showLiveTVHistoryDialog;
};

}  // namespace korvid::overlays
