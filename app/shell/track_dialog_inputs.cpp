/*
 * Builds a track dialog's inputs from the window's current track info and settings, with one flag
 * choosing between audio and subtitles throughout.
 */
#include "app/shell/track_dialog_inputs.h"

#include "app/foundation/globals.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/shell/app.h"

namespace korvid::shell {

using playback::NativeAppCommunication;

overlays::TrackDialogInputs trackDialogInputs(App& app, bool audio)
{
    const AppSettings& settings = app.globals().settings;
    return {app.playerGlobals().tracksInfo, audio ? settings.defaultAudioLanguage : settings.defaultSubtitleLanguage,
            [&app, audio](int id) {
                // The client is looked up when a track is chosen, not when the dialog opens;
                // without one the choice is dropped.
                if (NativeAppCommunication* comm = app.naCommModel())
                    audio ? comm->setAudioTrack(id) : comm->setSpu(id);
            }};
}

}  // namespace korvid::shell
