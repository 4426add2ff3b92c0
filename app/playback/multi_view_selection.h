#pragma once

#include <QString>

#include <QCoroTask>

namespace korvid::playback {

struct PlaybackServices;

// Who chose the channel: the browser's launch tells the user how the tile operation went and closes the sheet and
// both drawers; a lookup by channel (guide, search, history) stays silent and closes the end drawer only.
enum class MultiViewCaller { LaunchVideo, LaunchVideoChan };

// While the multi-view selection is on, a chosen channel goes to a tile instead of the main player: it replaces the
// active tile (mvSelectReplace) or is added as a new, muted one. A success ends the selection; a failure (a false
// answer, or no channel client) keeps it on for the next channel. GUI thread only.
QCoro::Task<> selectForMultiView(PlaybackServices& window, QString name, QString address, MultiViewCaller caller);

}  // namespace korvid::playback
