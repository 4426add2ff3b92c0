/*
 * Gives the main menu its pages, source forms and maintenance actions as callbacks on the window.
 * Work that needs no answer is started in the app's main scope, while the cache and coverage
 * resets and the Plex server dialog hand a task back for the menu to await. Pages are created on
 * request, by the settings room or directly here. App and home are held by reference or pointer
 * and must outlive the services.
 */
#include "app/shell/wiring/menu_wiring.h"

#include "app/caches/file_cache_manager.h"
#include "app/catalogue/catalogue_pipeline.h"
#include "app/coverage_views/epg_coverage_debug_page.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/open_forms.h"
#include "app/plex_ui/plex_server_management.h"
#include "app/settings/settings_pages.h"
#include "app/shell/app.h"
#include "app/shell/app_menu_actions.h"
#include "app/shell/app_startup.h"
#include "app/shell/my_home_page.h"
#include "app/shell/wiring/coverage_wiring.h"
#include "app/shell/wiring/plex_ui_wiring.h"
#include "app/shell/wiring/settings_wiring.h"
#include "app/shell/wiring/web_server_wiring.h"
#include "glaze/ui/navigator.h"

#include <QNetworkAccessManager>

namespace korvid::shell {

menu::MenuServices mainMenuServices(App& app, MyHomePage& home)
{
    menu::MenuServices services(app.globals(), app.logger(), app.clock(), &home, app.catalogue().updates,
                                app.onEpgUpdate());
    services.appContext = [&app] {
        return app.appContext();
    };
    services.showAddProviderDialog = [&app](QWidget* context) {
        app.menuActions().showAddProviderDialog(context);
    };
    services.editProvider = [&app](QWidget* context, const ProviderDetails& details) {
        // The forms are pushed on the navigator found from the calling widget, so a null context,
        // or one with no navigator, opens nothing.
        glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
        if (!navigator)
            return;
        if (details.isM3uProvider())
            onboarding::pushAddM3U(*navigator, app.sourceForms(), details);
        else if (details.isXtream())
            onboarding::pushAddXstream(*navigator, app.sourceForms(), details);
        else  // a tuner source, also one whose device was never found and so has no device id yet
            onboarding::pushAddHomerun(*navigator, app.sourceForms(), details);
    };
    services.makePage = [&app](menu::MenuPage page, const QString& providerName) -> QWidget* {
        // There is no default case, so a compiler that checks enum switches can point out a
        // MenuPage value added without a branch here. At run time such a value falls through to
        // the nullptr below, so the caller must be ready for a null page. The provider name
        // matters only to the pages built by settings.
        switch (page) {
            case menu::MenuPage::WebAccess:
                return makeWebServerDialog(app);
            case menu::MenuPage::EpgCoverageDebug:
                return new coverage_views::EpgCoverageDebugPage(coverageViewServices(app));
            case menu::MenuPage::AppSettings:
            case menu::MenuPage::Acknowledgements:
            case menu::MenuPage::DebugCache:
            case menu::MenuPage::DebugLog:
            case menu::MenuPage::OtaUpdate:
            case menu::MenuPage::ProviderStats:
                // The settings room builds its pages by their route names, which the menu's are.
                return settings::makeSettingsPage(menu::routeName(page), providerName, settingsServices(app));
        }
        return nullptr;
    };
    services.resetApp = [&app] {
        app.startInMainScope(resetApp(app.globals(), app.clock()));
    };
    services.reloadSources = [&app] {
        app.startup().loadSources();
    };
    services.performAppExit = [&app] {
        app.performAppExit();
    };
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    services.emptyFileCaches = [&app]() -> QCoro::Task<> {
        // The stores are emptied by a plain call before the coroutine ends. The co_return is what
        // makes this lambda a coroutine and lets it give the menu a task like the other actions.
        emptyAllFileStores(app.logger(), app.clock());
        co_return;
    };
    services.emptyImageCache = [&app]() -> QCoro::Task<> {
        // The cache manager is built on this network object, so the object is declared first: the
        // temporary manager goes at the end of its statement, the network only when the coroutine
        // finishes.
        QNetworkAccessManager network;
        ImgCachePlainManager(app.logger(), app.clock(), network).emptyCache();
        co_return;
    };
    services.loadEpgInBackground = [&app] {
        app.startInMainScope(app.startup().loadEpgInBackground());
    };
    services.resetCoverageBaseline = [&app]() -> QCoro::Task<> {
        // The reset is awaited, so the menu's task ends after the new baseline is dealt with and a
        // failure reaches whoever awaits it. The coverage check below is only started, and its
        // caller gets nothing to wait for.
        co_await app.epg().coverage.resetCoverageBaseline();
    };
    services.checkCurrentCoverage = [&app](bool ignoreDisable) {
        app.startInMainScope(app.epg().coverage.checkCurrentCoverage(ignoreDisable));
    };
    // This is a pointer to the app's own registry, not a copy, so the menu works on the same
    // entries as the search and Plex screens.
    services.plexRegistry = &app.plexRegistry();
    services.managePlexServer = [&app](QWidget* context, plex::PlexProviderEntry entry) {
        return plex_ui::showPlexServerManagementDialog(context, plexUiServices(app), std::move(entry),
                                                       plex_ui::ManagementWay::Drawer);
    };
    return services;
}

}  // namespace korvid::shell
