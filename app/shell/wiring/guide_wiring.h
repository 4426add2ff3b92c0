#pragma once

#include "app/guide/guide_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// The TV guide's view of the window: the main screen's channel lists, the guide data, playback, the native video
// and the screens the guide opens. Favourites and the detail pages stand in by name until they exist.
guide::GuideServices guideServices(App& app, MyHomePage& home);

}  // namespace korvid::shell
