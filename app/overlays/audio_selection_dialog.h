#pragma once

#include "app/overlays/track_selection_dialog.h"

namespace korvid::overlays {

// The audio track picker: one row per audio track of the window's track maps (row i is track i, "Disable Audio"
// for the player's id -1), or "No audio tracks found". Choosing sends setAudioTrack with the track's id.
class AudioSelectionDialog : public TrackSelectionDialog {
    Q_OBJECT
public:
    AudioSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs);

    // Opens the dialog over navigator's view (a click outside closes it); its route.
    static glaze::Route* open(glaze::Navigator& navigator, const TrackDialogInputs& inputs);
};

}  // namespace korvid::overlays
