/*
 * Sets up the general track dialog for subtitles: the constructor only hands the base class the
 * subtitle tracks, a first choice with id -1, the label function, the icons and the texts, and
 * open pushes a new dialog onto a navigator.
 */
#include "app/overlays/cc_selection_dialog.h"

#include "app/overlays/track_labels.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

namespace korvid::overlays {

CCSelectionDialog::CCSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs)
    : TrackSelectionDialog(clock, inputs, subtitleTracksOf(inputs.tracksInfo),
                           Choice{QStringLiteral("Turn off subtitles"), TrackRow::Icon::Cancel, -1},
                           &subtitleTrackLabel, TrackRow::Icon::ClosedCaption,
                           {QStringLiteral("CCSelectionDialog"), QStringLiteral("Closed Captions / Subtitles"),
                            QStringLiteral("No subtitle tracks found")},
                           false)
{
}

glaze::Route* CCSelectionDialog::open(glaze::Navigator& navigator, const TrackDialogInputs& inputs)
{
    // The clock is taken from the UiKit of the navigator's own view, so callers do not pass one.
    return pushOnto(navigator, new CCSelectionDialog(glaze::UiKit::of(navigator.view())->clock(), inputs));
}

}  // namespace korvid::overlays
