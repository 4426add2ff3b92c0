#pragma once

#include "app/playback/playback_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// Playback's view of the window: the app's values and the main screen's calls while it exists.
playback::PlaybackServices playbackServices(App& app);

// The calls playback makes on this main screen; none without one.
std::optional<playback::MainScreenCalls> mainScreenCalls(MyHomePage* home);

}  // namespace korvid::shell
