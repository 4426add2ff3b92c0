#pragma once

#include "app/settings/settings_services.h"

#include <QCoroTask>

namespace korvid::shell {

class App;

// The settings and diagnostics pages' view of the window.
settings::SettingsServices settingsServices(App& app);

// Feeds every line of the window's logger into its debug log (the window's start-up owns the log). Lines logged
// on another thread or after the window began closing are left out.
void feedDebugLog(App& app);

}  // namespace korvid::shell
