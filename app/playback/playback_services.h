#pragma once

// The playback room holds launches, the channel client to the host's player, timeshift, position tracking, the
// next-episode flow and the buffering indicator's model; this is all it needs of its window.

#include "app/foundation/records/epg_records.h"

#include <QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace glaze {
class Clock;
class Scope;
}  // namespace glaze

namespace korvid {
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::playback {

class NativeAppCommunication;
struct PlayerGlobals;

// What playback asks of the window's main screen while there is one.
struct MainScreenCalls {
    std::function<void()> closeSheetAndDrawers;
    // Closes what covers the video and shows it.
    std::function<void()> showVideo;
    // When the screen shows: rebuilds it and opens the sheet afresh (live: at full size).
    std::function<void(bool live)> reopenSheet;
    std::function<bool()> isSheetOpen;
    // Closes the end drawer when it is open.
    std::function<void()> closeEndDrawer;
    // When the screen shows: gives it keyboard focus.
    std::function<void()> focus;
};

// What playback needs of its window. The window's App fills it (app/shell/wiring/playback_wiring.cpp); tests give
// recording stand-ins. It lives as long as the window's values it refers to. GUI thread only.
struct PlaybackServices {
    PlaybackServices(Globals& globals_, PlayerGlobals& player_, const Logger& logger_, const glaze::Clock& clock_,
                     playback::BufferingIndicatorModel& bufferingIndicator_, QWidget* rootView_,
                     std::shared_ptr<const glaze::Scope> scope_)
        : globals(globals_),
          player(player_),
          logger(logger_),
          clock(clock_),
          bufferingIndicator(bufferingIndicator_),
          rootView(rootView_),
          scope(std::move(scope_))
    {
    }

    Globals& globals;
    PlayerGlobals& player;
    const Logger& logger;
    const glaze::Clock& clock;
    playback::BufferingIndicatorModel& bufferingIndicator;
    // The window's UI view: the widget the next-episode dialog and its flow state hang on.
    QWidget* rootView;
    // What the window's work belongs to. `clock` waits through it; any other wait (the channel client's, a
    // download) goes through glaze::withinScope, so that nothing after it runs for a closed window.
    std::shared_ptr<const glaze::Scope> scope;

    // The guide's programme on air on a guide channel, or none.
    std::function<std::optional<EpgProg>(const QString& epgChannelId)> currentProgram;
    std::function<bool()> isMasterWindow;
    // The window's channel client; null until the window has made it.
    std::function<NativeAppCommunication*()> channelClient;
    // Starts work nobody awaits; its failures go to the window's error handling.
    std::function<void(QCoro::Task<>)> start;
    // The main screen's calls while it exists, else none.
    std::function<std::optional<MainScreenCalls>()> mainScreen;
};

}  // namespace korvid::playback
