#pragma once

#include "app/overlays/track_selection_dialog.h"

namespace korvid::overlays {

// The subtitle track picker: "Turn off subtitles" first (it sends setSpu with -1), then one row per subtitle track
// of the window's track maps (row i is track i - 1), or "No subtitle tracks found" under the first row. Choosing
// a track sends setSpu with its id.
class CCSelectionDialog : public TrackSelectionDialog {
    Q_OBJECT
public:
    CCSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs);

    // Opens the dialog over navigator's view (a click outside closes it); its route.
    static glaze::Route* open(glaze::Navigator& navigator, const TrackDialogInputs& inputs);
};

}  // namespace korvid::overlays
