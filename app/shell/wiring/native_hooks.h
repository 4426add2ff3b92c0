#pragma once

#include "app/playback/native_app_communication.h"

namespace korvid::shell {
class App;
}

namespace korvid::playback {

// What the window's channel client reaches of the rest of the window: the start-up screen, the main screen's
// keep-awake and search, the media title and the track choice.
shell::NativeAppCommunication::Hooks nativeHooks(shell::App& app);

}  // namespace korvid::playback
