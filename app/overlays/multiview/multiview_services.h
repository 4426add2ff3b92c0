#pragma once

#include "app/catalogue/broadcast_stream.h"

#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::overlays {

// The window's multi-view values that the main screen and the overlay share (one per window, in its context): the
// overlay's focus node while the overlay exists, and the function the main screen's multi-view key layer hands
// every key to. GUI thread only.
struct MultiViewGlobals {
    QPointer<QWidget> mvOverlayFocusNode;
    std::function<void(const QKeyEvent& event)> mvKeyHook;
};

// The window's choice of a stream for a tile, kept by playback control: while mvSelectMode is on the next live
// channel chosen goes to the host as a tile (replacing the active one with mvSelectReplace); the names of the
// accepted streams are announced on the notifiers, mvAdded and mvReplaced hold the last one. Not owned.
struct MultiViewSelection {
    bool* mvSelectMode = nullptr;
    bool* mvSelectReplace = nullptr;
    QString* mvAdded = nullptr;
    QString* mvReplaced = nullptr;
    BroadcastStream<QString>* mvAddedNotifier = nullptr;
    BroadcastStream<QString>* mvReplacedNotifier = nullptr;
};

// The host's answer to a call: true when it did what was asked.
using HostReply = std::function<void(bool done)>;

// The host's multi-view methods as the overlay sends them. The first two go out without waiting; the others hand
// the host's answer to their reply (an empty reply ignores it), later, once it has come. An empty function means
// the window has no channel client and the call is skipped.
struct MultiViewHostCalls {
    std::function<void()> enableMultiView;
    std::function<void(int index)> mvSetActiveIndex;
    std::function<void(int from, int to, HostReply reply)> mvSwapTiles;
    std::function<void(HostReply reply)> mvRemoveActive;
    std::function<void(HostReply reply)> mvEnterFullscreen;
    std::function<void(HostReply reply)> mvExitFullscreen;
    std::function<void(HostReply reply)> mvTogglePlayPause;
};

// What the multi-view overlay uses of the window around it, filled in by the main screen that inserts it; an
// empty function means that neighbour is not there and the step that needs it is skipped. GUI thread only.
struct MultiViewServices {
    const glaze::Clock* clock = nullptr;
    const Logger* logger = nullptr;  // toasts
    MultiViewGlobals* globals = nullptr;
    MultiViewSelection selection;
    MultiViewHostCalls host;

    // The main screen.
    std::function<void()> handleLeftArrow;
    // Opens the control sheet full size, from user interaction.
    std::function<void()> openBottomSheet;
    std::function<void()> disableMultiViewMode;
};

}  // namespace korvid::overlays
