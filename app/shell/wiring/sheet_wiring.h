#pragma once

#include "app/overlays/bottom_sheet/sheet_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// The control sheet's view of the window: the player, the track dialogs, retries and the main screen's drawers.
overlays::SheetServices sheetServices(App& app, MyHomePage& home);

}  // namespace korvid::shell
