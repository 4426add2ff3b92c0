/*
 * Builds the set of callbacks through which the control sheet reaches its window. A request goes
 * to the app, the home page or the player client at the moment it is made, so the client is looked
 * up anew and may be absent. The lambdas hold the app and the page by reference, so both must
 * outlive the returned services.
 */
#include "app/shell/wiring/sheet_wiring.h"

#include "app/overlays/audio_selection_dialog.h"
#include "app/overlays/cc_selection_dialog.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/series_helper.h"
#include "app/playback/video_retry.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/shell/track_dialog_inputs.h"
#include "app/shell/wiring/live_sheet_wiring.h"
#include "app/shell/wiring/vod_player_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "glaze/ui/navigator.h"

#include <QPointer>
#include <QWidget>

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

// A track dialog opens over the control sheet, which is no part of the page's frame: the navigator would give the
// focus back to the page, and the sheet would lose its keys. It goes back to where it was.
void keepFocusAfter(glaze::Route* dialog, QPointer<QWidget> before)
{
    // Without a route there is no end to wait for, and the focus stays as it is.
    if (!dialog)
        return;
    // The QPointer turns null if the widget is destroyed while the dialog is open, and a hidden
    // widget is passed over too. The dialog is also the context, so the connection goes with it.
    QObject::connect(dialog, &glaze::Route::finished, dialog, [before] {
        if (before && before->isVisible())
            before->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace

overlays::SheetServices sheetServices(App& app, MyHomePage& home)
{
    overlays::SheetServices services;
    services.globals = &app.globals();
    services.clock = &app.clock();
    services.bufferingIndicator = &app.bufferingIndicatorModel();
    // The left arrow's handler returns a task, which needs the main scope to run in; the right
    // arrow's is a plain call.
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
    // With no client the answer is false, the same as for a paused player.
    services.isPlaying = [&app] {
        NativeAppCommunication* naComm = app.naCommModel();
        return naComm && naComm->isPlaying();
    };
    services.playPause = [&app] {
        if (NativeAppCommunication* naComm = app.naCommModel())
            naComm->playPause();
    };
    // Takes the lookup instead of a pointer, so a client made after the sheet was wired is still
    // found.
    services.vodPlayer =
        vodPlayer([&app] { return app.naCommModel(); }, app.playerGlobals(),
                  [&app] {
                      playback::series_helper::showNextEpisodeDialogIfSeries(
                          app.playback(), {.showCountdown = false, .ignoreCooldown = true, .isManualCall = true});
                  });
    // The focus widget is read before the dialog opens: read afterwards, it could be one of the
    // dialog's own. trackDialogInputs gets true here and false for the CC dialog.
    services.showAudioSelectionDialog = [&app, &home] {
        QPointer<QWidget> before = home.window()->focusWidget();
        keepFocusAfter(overlays::AudioSelectionDialog::open(home.navigator(), trackDialogInputs(app, true)), before);
    };
    services.showCCSelectionDialog = [&app, &home] {
        QPointer<QWidget> before = home.window()->focusWidget();
        keepFocusAfter(overlays::CCSelectionDialog::open(home.navigator(), trackDialogInputs(app, false)), before);
    };
    services.videoRetryIfAppropriate = [&app] {
        playback::videoRetryIfAppropriate(app.playback());
    };
    services.enableMultiViewMode = [&home] {
        home.enableMultiViewMode();
    };
    services.live = liveSheetServices(app);
    return services;
}

}  // namespace korvid::shell
