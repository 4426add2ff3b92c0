#pragma once

#include "app/foundation/records/local_proxy_cache_snapshot.h"
#include "glaze/value.h"

#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace korvid::overlays {

// What the VOD sheet uses of the window's player, its proxy and the next-episode prompts, beside the sheet
// services' isPlaying and playPause. An empty function means the neighbour is not there. GUI thread only.
struct VodPlayer {
    // The window has a channel client to its player.
    std::function<bool()> present;
    // Whole milliseconds: 0 while the player has none or there is no client; none when the request failed.
    std::function<QCoro::Task<std::optional<qint64>>()> positionMs;
    std::function<QCoro::Task<std::optional<qint64>>()> durationMs;
    // False when the request could not be made.
    std::function<bool(qint64 positionMs)> seekTo;
    std::function<void()> play;
    std::function<void()> stop;
    std::function<bool()> isStopped;
    // Runs changed, tied to context, whenever the player starts or stops playing, is stopped or reports its tracks.
    std::function<void(QObject* context, std::function<void()> changed)> watchState;
    // The player's track list (track description maps).
    std::function<glaze::ValueList()> tracks;
    // What the local VOD proxy has cached of the item playing now; none when it does not play through the proxy.
    std::function<std::optional<LocalProxyCacheSnapshot>()> cacheSnapshot;

    // The Plex controller: whether a Plex item plays, and its next-episode prompt (autoCloseNote: say the prompt
    // closes by itself at the episode's end).
    std::function<bool()> isPlexItemPlaying;
    std::function<void(bool autoCloseNote)> showPlexNextEpisodeDialog;
    // The series prompt, asked for by the user: no countdown, no cooldown.
    std::function<void()> showNextEpisodeDialogIfSeries;
};

}  // namespace korvid::overlays
