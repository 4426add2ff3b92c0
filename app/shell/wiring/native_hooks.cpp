/*
 * Supplies the hooks through which the channel client calls back into its window. Each looks up
 * the main screen or client when it is called, since either may be absent then, and app must
 * outlive the hooks.
 */
#include "app/shell/wiring/native_hooks.h"

#include "app/foundation/globals.h"
#include "app/playback/catalogue_transfer.h"
#include "app/playback/search_query.h"
#include "app/playback/series_helper.h"
#include "app/shell/app.h"
#include "app/shell/keep_awake_controller.h"
#include "app/shell/my_home_page.h"

namespace korvid::playback {

shell::NativeAppCommunication::Hooks nativeHooks(shell::App& app)
{
    shell::NativeAppCommunication::Hooks hooks;
    hooks.dismissStartupScreen = [&app] {
        app.dismissStartupScreenOnPlayback();
    };
    hooks.releaseKeepAwake = [&app]() -> QCoro::Task<> {
        // Both the main screen and its keep-awake controller can be null, and then there is
        // nothing to release.
        if (shell::MyHomePage* home = app.homePage(); home && home->keepAwake())
            home->keepAwake()->release();
        co_return;
    };
    // The transfer object is made once, with the hooks, and shared by all their copies, so
    // successive method calls reach the same object and any state it holds.
    hooks.windowData = [transfer = std::make_shared<CatalogueTransfer>(app)](const glaze::MethodCall& call) {
        return transfer->handleMethodCall(call);
    };
    hooks.handleSearchQuery = [&app](const QString& text) {
        handleSearchQueryChanged(app, text);
    };
    hooks.requestCurrentMediaTitle = [&app] {
        Globals& globals = app.globals();
        shell::NativeAppCommunication* comm = app.naCommModel();
        if (!comm)
            return;
        const QString& name = globals.playbackState.streamName;
        // The first name available wins: the stream name in the playback state, then the current
        // stream's name, then the state's display name. With an empty stream name and a current
        // stream called News, the title is News.
        comm->setMediaTitle(!name.isEmpty()                     ? name
                            : globals.currentStream.has_value() ? globals.currentStream->name
                                                                : globals.playbackState.displayName(globals));
    };
    hooks.endOfSeriesItem = [&app] {
        series_helper::showNextEpisodeDialogIfSeries(app);
    };
    return hooks;
}

}  // namespace korvid::playback
