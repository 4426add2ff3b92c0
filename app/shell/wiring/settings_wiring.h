#pragma once

#include "app/settings/settings_services.h"

namespace korvid::shell {

class App;

// The settings and diagnostics pages' view of the window.
settings::SettingsServices settingsServices(App& app);

}  // namespace korvid::shell
