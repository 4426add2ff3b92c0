/*
 * Gives the source forms their view of the window: the main screen, source removal and renaming,
 * page openings, launches and configured addresses. The callbacks look up the main screen and the
 * channel client at call time, as either may be absent. Some work is started in the main scope at
 * once, such as the guide load and the cleanup after a rename, while other calls return their
 * result to the form. The closures refer to the App, which must outlive them.
 */
#include "app/shell/wiring/forms_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/epg/epg_pipeline.h"
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/foundation/provider_removal.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "app/shell/my_home_page.h"
#include "app/onboarding/free_streams_config.h"
#include "app/onboarding/tuner_discovery_config.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/video_control.h"
#include "app/shell/source_cache_cleanup.h"
#include "app/shell/wiring/plex_ui_wiring.h"
#include "app/shell/wiring/web_server_wiring.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/ui/navigator.h"

#include <QPointer>

namespace korvid::shell {

SourceRemovalServices sourceRemovalServices(App& app)
{
    SourceRemovalServices removal;
    // The cleanup is returned, not started, so the caller decides when it runs. The source list is
    // read at the moment of the call, not when the services are built.
    removal.removeCachedData = [&app](RemovedSource removed) {
        return removeSourceCaches(app.scope(), app.logger(), app.globals().pds, std::move(removed));
    };
    removal.removeFromProgress = [&app](const QString& name) {
        app.catalogue().progress.removeProvider(name);
    };
    return removal;
}

onboarding::SourceForms::WindowServices sourceFormServices(App& app)
{
    onboarding::SourceForms::WindowServices services;
    // Returns nullopt when the window has no main screen yet, so a form can tell that case from a
    // screen it can refresh.
    services.mainScreen = [&app]() -> std::optional<onboarding::SourceForms::MainScreen> {
        // The QPointer is copied into the callbacks below and turns null when the screen is
        // destroyed. Each one tests it again, because a form may keep the returned MainScreen
        // longer than the screen lives.
        QPointer<MyHomePage> home = app.homePage();
        if (!home)
            return std::nullopt;
        return onboarding::SourceForms::MainScreen{
            .handleCategories = [&app]() -> QCoro::Task<> {
                // Runs loadSources directly and finishes without waiting for anything; the
                // coroutine form is there for the Task return type.
                app.startup().loadSources();
                co_return;
            },
            .refresh =
                [home](bool allowFirstTimeReplace) {
                    if (home)
                        home->refresh(allowFirstTimeReplace);
                },
            .returnToMain =
                [home] {
                    if (home)
                        home->returnToMain();
                },
        };
    };
    // The registry must be initialised before its entries count, so an uninitialised one gives
    // false.
    services.hasLinkedServer = [&app] {
        return app.plexRegistry().isInitialized() && !app.plexRegistry().entries().empty();
    };
    services.loadEpgInBackground = [&app] {
        app.startInMainScope(app.startup().loadEpgInBackground());
    };
    services.removal = sourceRemovalServices(app);
    services.scope = app.scope();
    // The catalogue loads again under the new name; what the old name's part and processed files held goes, and
    // the filters follow the source. Its replies and guide stay: the renamed source still uses their addresses.
    services.renamed = [&app](const QString& oldName, const QString& newName) {
        Globals& globals = app.globals();
        // The old source is described before the globals are handed to the catalogue removal and
        // the filter renaming, so the description comes from their state before either. It is then
        // moved into the cache cleanup, the last step.
        RemovedSource old = describeRemovedSource(globals, oldName);
        removeSourceCatalogue(globals, oldName);
        filters::renameSourceFilters(globals, oldName, newName);
        app.catalogue().progress.removeProvider(oldName);
        // Here the cleanup is started at once, whereas the removal service above returns it:
        // renamed gives the form nothing to await.
        app.startInMainScope(removeSourceCaches(app.scope(), app.logger(), globals.pds, std::move(old)));
    };
    services.openPage = [&app](onboarding::WindowPage page, glaze::Navigator& navigator) {
        // The switch has no default, so a page kind without a case opens nothing.
        switch (page) {
            case onboarding::WindowPage::PlexSetup:
                openPlexSetup(app, navigator);
                return;
            case onboarding::WindowPage::WebAccess:
                navigator.pushPageRoute(makeWebServerDialog(app), onboarding::routeName(page));
                return;
        }
    };
    services.showGlazeView = [&app] {
        // Without a channel client the request is dropped.
        if (playback::NativeAppCommunication* naComm = app.naCommModel())
            naComm->showGlazeView();
    };
    // The launch is returned to the form, which can act on its outcome; it is not started in the
    // main scope here.
    services.launchFreeStream = [&app](QString url, ProviderDetails source, QString groupName) {
        return playback::launchLiveAddress(app.playback(), std::move(url), std::move(source), std::move(groupName));
    };
    services.openExternalUrl = [&app](const QString& url) {
        return app.context().plugins->urlLauncher().launch(QUrl(url));
    };
    // These three are plain values read once, when the services are built, unlike the callbacks
    // around them.
    services.freeStreamsIndex = onboarding::configuredFreeStreamsIndex();
    services.productSite = onboarding::configuredProductSite();
    services.tunerDiscovery = onboarding::configuredTunerDiscovery();
    services.guideChanged = [&app] {
        app.epg().cache.startCacheRefresh();
    };
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    return services;
}

}  // namespace korvid::shell
