/*
 * Sets up the shared TrackSelectionDialog for audio: the constructor hands it the audio tracks
 * picked from the window's track maps with their label function, icon and texts, and open() pushes
 * a new dialog onto the navigator.
 */
#include "app/overlays/audio_selection_dialog.h"

#include "app/overlays/track_labels.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

namespace korvid::overlays {

AudioSelectionDialog::AudioSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs)
    : TrackSelectionDialog(clock, inputs, audioTracksOf(inputs.tracksInfo), std::nullopt, &audioTrackLabel,
                           TrackRow::Icon::Radio,
                           {QStringLiteral("AudioSelectionDialog"), QStringLiteral("Audio Track Selection"),
                            QStringLiteral("No audio tracks found")},
                           true)
{
}

glaze::Route* AudioSelectionDialog::open(glaze::Navigator& navigator, const TrackDialogInputs& inputs)
{
    // The clock comes from the navigator's own view, so the dialog runs on the clock of the window
    // it opens in.
    return pushOnto(navigator, new AudioSelectionDialog(glaze::UiKit::of(navigator.view())->clock(), inputs));
}

}  // namespace korvid::overlays
