#pragma once

#include "app/browse/browse_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// The browser's view of the window: launches, the guide lookup, the catalogue's update streams and the main
// screen's drawers and pages.
browse::BrowseServices browseServices(App& app, MyHomePage& home);

}  // namespace korvid::shell
