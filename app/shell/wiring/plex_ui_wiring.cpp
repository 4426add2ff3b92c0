#include "app/shell/wiring/plex_ui_wiring.h"

#include "app/foundation/globals.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_ui/plex_setup_entry.h"
#include "app/shell/app.h"
#include "glaze/plugins/platform_info.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/toast.h"

namespace korvid::shell {

namespace {

// The build's Plex configuration; the account service's address can be replaced at run time
// (KORVID_PLEX_ACCOUNT_SERVICE), as the free streams' index can, to point the app at a stand-in.
plex::PlexClientConfig plexClientConfig()
{
    plex::PlexClientConfig config = plex::PlexClientConfig::fromBuild();
    if (const QString address = qEnvironmentVariable("KORVID_PLEX_ACCOUNT_SERVICE"); !address.isEmpty())
        config.accountService = QUrl(address);
    return config;
}

}  // namespace

plex_ui::PlexUiServices plexUiServices(App& app)
{
    plex_ui::PlexUiServices services;
    services.bootstrap = [&app](const plex::PlexIdentity& identity) {
        Globals& globals = app.globals();
        const plex::PlexContext context{globals.prefs(), app.logger(), app.clock(), &globals.credentialMask(),
                                        plexClientConfig()};
        return plex::PlexService::bootstrap(context, identity);
    };
    services.registry = &app.plexRegistry();
    // Whether a server lists a DVR comes with the live TV listing; until then every server may have one, so the
    // Live TV row is offered.
    services.hasDvr = {};
    services.hostName = [] {
        return glaze::DeviceInfo::current().hostName;
    };
    services.openUrl = [&app](const QUrl& address) {
        return app.context().plugins->urlLauncher().launch(address);
    };
    services.toast = [&app](const QString& text, int durationMs) {
        app.toasts().show(app.logger().mask(text), durationMs);
    };
    services.logger = &app.logger();
    services.clock = &app.clock();
    services.linkPage = plexClientConfig().linkPage;
    return services;
}

bool openPlexPage(App& app, const QString& page, glaze::Navigator& navigator)
{
    if (page != u"PlexSetup")
        return false;
    app.startInMainScope(plex_ui::showPlexPreviewDialog(navigator.view(), plexUiServices(app)));
    return true;
}

}  // namespace korvid::shell
