#pragma once

#include "app/overlays/multiview/multiview_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// The multi-view overlay's view of the window: the selection values, the host's tile calls and the main screen's
// drawer and sheet.
overlays::MultiViewServices multiViewServices(App& app, MyHomePage& home);

}  // namespace korvid::shell
