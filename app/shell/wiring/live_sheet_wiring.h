#pragma once

#include "app/overlays/bottom_sheet/live_sheet_services.h"

namespace korvid::shell {

class App;

// The live sheet's controls wired to the window's playback control, timeshift state and player.
overlays::LiveSheetServices liveSheetServices(App& app);

}  // namespace korvid::shell
