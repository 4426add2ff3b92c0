#pragma once

#include "app/overlays/track_selection_dialog.h"

namespace korvid::shell {

class App;

// What a track dialog of the window needs: its tracks now, its default language for the kind and its channel
// client's command (setAudioTrack or setSpu).
overlays::TrackDialogInputs trackDialogInputs(App& app, bool audio);

}  // namespace korvid::shell
