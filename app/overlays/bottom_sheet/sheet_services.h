#pragma once

#include "app/overlays/bottom_sheet/live_sheet_services.h"
#include "app/overlays/bottom_sheet/sheet_section.h"
#include "app/overlays/bottom_sheet/vod_player.h"

#include <QString>

#include <functional>

class QWidget;

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
}

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::overlays {

// What the control sheets use of the window around them, filled in by the main screen that shows them. The sheets
// reach the main screen, the player and playback control only through these, so an empty function means that
// neighbour is not there (no main screen, no channel client) and the sheet does what its rules say for that case.
// GUI thread only.
struct SheetServices {
    Globals* globals = nullptr;
    const glaze::Clock* clock = nullptr;
    playback::BufferingIndicatorModel* bufferingIndicator = nullptr;

    // The main screen.
    std::function<void()> handleLeftArrow;
    std::function<void()> handleRightArrow;
    std::function<void(QWidget* view)> setEndDrawerWidget;
    // A new search list, under a key of its own, for the end drawer.
    std::function<QWidget*()> newSearchList;
    // Switches the main screen into multi-view mode (shows the multi-view overlay).
    std::function<void()> enableMultiViewMode;

    // The audio and subtitle track dialogs, shown over the sheet and closed also by a tap outside them.
    std::function<void()> showAudioSelectionDialog;
    std::function<void()> showCCSelectionDialog;

    // The player (empty while the window has no channel client).
    std::function<bool()> isPlaying;
    std::function<void()> playPause;
    // The rest of the player, the proxy and the next-episode prompts, as the VOD sheet uses them.
    VodPlayer vodPlayer;

    // Playback control: retries the current playback within its limits.
    std::function<void()> videoRetryIfAppropriate;

    // What the live sheet's controls and cards add.
    LiveSheetServices live;
};

// Told of each move of the live sheet's selection: (index, section); may be empty.
using FocusChanged = std::function<void(int index, SheetSection section)>;

}  // namespace korvid::overlays
