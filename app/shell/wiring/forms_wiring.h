#pragma once

#include "app/onboarding/source_forms.h"

namespace korvid::shell {

class App;

// What the add-source forms reach of this window: the main screen while it exists, the guide download, the
// catalogue's load progress and the window's guarded starter.
onboarding::SourceForms::WindowServices sourceFormServices(App& app);

// What deleting a source clears outside the window's Globals: its cached files and its load progress.
SourceRemovalServices sourceRemovalServices(App& app);

}  // namespace korvid::shell
