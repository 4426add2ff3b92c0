/*
 * Gives playback its view of the window in two layers: services that last as long as the app, and
 * main screen calls made afresh whenever mainScreen is asked.
 */
#include "app/shell/wiring/playback_wiring.h"

#include "app/epg/epg_pipeline.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "glaze/ui/drawer_host.h"

namespace korvid::shell {

playback::PlaybackServices playbackServices(App& app)
{
    playback::PlaybackServices services(app.globals(), app.playerGlobals(), app.logger(), app.clock(),
                                        app.bufferingIndicatorModel(), app.context().rootView, app.scope());
    services.currentProgram = [&app](const QString& epgChannelId) {
        return app.epg().cache.getCurrentProgram(epgChannelId);
    };
    services.isMasterWindow = [&app] {
        return app.windowCommunication().isMasterWindow();
    };
    services.channelClient = [&app] {
        return app.naCommModel();
    };
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    services.mainScreen = [&app] {
        return mainScreenCalls(app.homePage());
    };
    return services;
}

std::optional<playback::MainScreenCalls> mainScreenCalls(MyHomePage* home)
{
    // The calls below keep this bare pointer, so they are valid only while the screen exists.
    // Playback should ask mainScreen again rather than store them.
    if (!home)
        return std::nullopt;
    playback::MainScreenCalls calls;
    calls.closeSheetAndDrawers = [home] {
        home->closeBottomSheet();
        home->closeDrawers();
    };
    calls.showVideo = [home] {
        home->closeWindowsAndShowVideo();
    };
    calls.reopenSheet = [home](bool live) {
        // A hidden screen is left as it is. Otherwise the screen is refreshed and the old sheet
        // closed before a new one opens, so the sheet is rebuilt and not merely kept.
        if (!home->isVisible())
            return;
        home->refresh();
        home->closeBottomSheet();
        home->openBottomSheet(live);
    };
    calls.isSheetOpen = [home] {
        return home->isBottomSheetOpen();
    };
    calls.closeEndDrawer = [home] {
        // drawers().close() does not say which side it closes, so the check keeps an open left
        // drawer from being shut by mistake.
        if (home->isEndDrawerOpen())
            home->drawers().close();
    };
    calls.focus = [home] {
        if (home->isVisible())
            home->setFocus(Qt::OtherFocusReason);
    };
    return calls;
}

}  // namespace korvid::shell
