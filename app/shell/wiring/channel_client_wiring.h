#pragma once

#include "app/playback/native_app_communication.h"

namespace korvid::shell {

class App;

// What the window's channel client reaches of the rest of the window: the start-up screen, the main screen's
// keep-awake and search, the catalogue hand-over, the media title and the next-episode offer.
playback::NativeAppCommunication::WindowServices channelClientServices(App& app);

}  // namespace korvid::shell
