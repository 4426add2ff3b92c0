#pragma once

#include "app/menu/menu_services.h"

namespace korvid::shell {

class App;
class MyHomePage;

// The main menu's view of the window: the app's services and the main screen's reset and reload. Pages that other
// parts of the app will build stand in by name until then.
menu::MenuServices mainMenuServices(App& app, MyHomePage& home);

}  // namespace korvid::shell
