#include "app/shell/wiring/sheet_wiring.h"

#include "app/overlays/audio_selection_dialog.h"
#include "app/overlays/cc_selection_dialog.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/video_retry.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/shell/track_dialog_inputs.h"
#include "app/shell/wiring/search_wiring.h"

namespace korvid::shell {

using playback::NativeAppCommunication;

overlays::SheetServices sheetServices(App& app, MyHomePage& home)
{
    overlays::SheetServices services;
    services.globals = &app.globals();
    services.clock = &app.clock();
    services.bufferingIndicator = &app.bufferingIndicatorModel();
    services.handleLeftArrow = [&app, &home] {
        app.startInMainScope(home.handleLeftArrow());
    };
    services.handleRightArrow = [&home] {
        home.handleRightArrow();
    };
    services.setEndDrawerWidget = [&home](QWidget* view) {
        home.setEndDrawerWidget(view);
    };
    services.newSearchList = [&app, &home]() -> QWidget* {
        return newSearchList(app, home);
    };
    services.isPlaying = [&app] {
        NativeAppCommunication* naComm = app.naCommModel();
        return naComm && naComm->isPlaying();
    };
    services.playPause = [&app] {
        if (NativeAppCommunication* naComm = app.naCommModel())
            naComm->playPause();
    };
    services.showAudioSelectionDialog = [&app, &home] {
        overlays::AudioSelectionDialog::open(home.navigator(), trackDialogInputs(app, true));
    };
    services.showCCSelectionDialog = [&app, &home] {
        overlays::CCSelectionDialog::open(home.navigator(), trackDialogInputs(app, false));
    };
    services.videoRetryIfAppropriate = [&app] {
        playback::videoRetryIfAppropriate(app.playback());
    };
    services.enableMultiViewMode = [&home] {
        home.enableMultiViewMode();
    };
    return services;
}

}  // namespace korvid::shell
