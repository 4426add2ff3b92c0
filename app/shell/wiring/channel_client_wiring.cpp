/*
 * Connects the window's channel client to the rest of the window through a struct of callbacks.
 * Two local helpers build the nested services that the catalogue hand-over and the search need,
 * and channelClientServices stores them inside its own closures. The main screen and the channel
 * client may be absent, so the callbacks that use them look them up at call time and handle null.
 * The closures refer to the App, which must therefore outlive the returned services.
 */
#include "app/shell/wiring/channel_client_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/catalogue_transfer.h"
#include "app/foundation/globals.h"
#include "app/playback/series_helper.h"
#include "app/search/search_query.h"
#include "app/shell/app.h"
#include "app/shell/keep_awake_controller.h"
#include "app/shell/my_home_page.h"
#include "app/shell/wiring/search_wiring.h"

namespace korvid::shell {

namespace {

// The role and id are read through callbacks because WindowCommunication fills them in only when
// the host has replied; values copied here could still be the defaults, master and 0.
CatalogueTransfer::WindowServices transferServices(App& app)
{
    CatalogueTransfer::WindowServices services;
    services.isMasterWindow = [&app] {
        return app.windowCommunication().isMasterWindow();
    };
    services.windowId = [&app] {
        return app.windowCommunication().windowId();
    };
    // Works in two stages: the outer call looks for the main screen, and the inner function
    // refreshes it. Without a main screen the result is an empty std::function, which must be
    // tested before it is called, since calling an empty one throws.
    services.mainScreenRefresh = [&app]() -> std::function<void()> {
        MyHomePage* home = app.homePage();
        if (!home)
            return {};
        return [home] {
            home->refresh();
        };
    };
    return services;
}

search::SearchServices searchServices(App& app)
{
    // The two callbacks start empty and are assigned below.
    search::SearchServices services{app.logger(), app.clock(), {}, {}};
    // Returns nullopt when there is no main screen, so the search can tell a missing drawer from a
    // closed one.
    services.endDrawer = [&app]() -> std::optional<search::SearchServices::EndDrawer> {
        MyHomePage* home = app.homePage();
        if (!home)
            return std::nullopt;
        search::SearchServices::EndDrawer drawer;
        drawer.isOpen = [home] {
            return home->isEndDrawerOpen();
        };
        drawer.widget = [home] {
            return home->endDrawerWidget();
        };
        drawer.show = [home](QWidget* view) {
            home->setEndDrawerWidget(view);
        };
        return drawer;
    };
    services.newSearchList = [&app]() -> search::SearchList* {
        MyHomePage* home = app.homePage();
        return home ? newSearchList(app, *home) : nullptr;
    };
    return services;
}

}  // namespace

playback::NativeAppCommunication::WindowServices channelClientServices(App& app)
{
    playback::NativeAppCommunication::WindowServices services;
    services.dismissStartupScreen = [&app] {
        app.dismissStartupScreenOnPlayback();
    };
    services.releaseKeepAwake = [&app]() -> QCoro::Task<> {
        // Both the main screen and its keep-awake controller may be null; then there is nothing to
        // release.
        if (MyHomePage* home = app.homePage(); home && home->keepAwake())
            home->keepAwake()->release();
        // Nothing is awaited here; co_return makes the lambda a coroutine, so that it yields the
        // Task its signature promises.
        co_return;
    };
    // The transfer object is created once and owned by the closure, so every call, and every copy
    // of the closure, works with the same one.
    services.windowData =
        [transfer = std::make_shared<CatalogueTransfer>(app.globals(), app.catalogue().updates, transferServices(app))](
            const glaze::MethodCall& call) {
            return transfer->handleMethodCall(call);
        };
    // The captured variable shares its name with the namespace; search:: still finds the
    // namespace, because lookup before :: ignores variables.
    services.handleSearchQuery = [search = searchServices(app)](const QString& text) {
        search::handleSearchQueryChanged(search, text);
    };
    services.requestCurrentMediaTitle = [&app] {
        Globals& globals = app.globals();
        playback::NativeAppCommunication* comm = app.naCommModel();
        if (!comm)
            return;
        const QString& name = globals.playbackState.streamName;
        // The first name available wins: a non-empty streamName, then the current stream's name,
        // then displayName. With an empty streamName and no current stream, for example,
        // displayName supplies the title.
        comm->setMediaTitle(!name.isEmpty()                     ? name
                            : globals.currentStream.has_value() ? globals.currentStream->name
                                                                : globals.playbackState.displayName(globals));
    };
    services.memoryPressure = [&app](bool underPressure) {
        app.catalogue().processor.adjustYieldParameters(underPressure);
    };
    services.endOfSeriesItem = [&app] {
        playback::series_helper::showNextEpisodeDialogIfSeries(app.playback());
    };
    return services;
}

}  // namespace korvid::shell
