#include "app/shell/wiring/plex_ui_wiring.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/live_tv_errors.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_repository.h"
#include "app/plex_ui/plex_setup_entry.h"
#include "app/shell/app.h"
#include "glaze/plugins/platform_info.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/ui/navigator.h"

#include <QHostAddress>

namespace korvid::shell {

plex::PlexClientConfig plexClientConfig()
{
    plex::PlexClientConfig config = plex::PlexClientConfig::fromBuild();
    const QUrl address(qEnvironmentVariable("KORVID_PLEX_ACCOUNT_SERVICE"));
    if (address.isValid() && QHostAddress(address.host()).isLoopback())
        config.accountService = address;
    return config;
}

namespace {

// A server whose live TV is switched off has no DVR to offer; one whose DVR listing cannot be read leaves the
// question open (the caller's failure path).
QCoro::Task<bool> listsADvr(std::shared_ptr<plex::PlexService> service, plex::PlexServer server)
{
    try {
        const std::vector<plex::PlexDvr> dvrs = co_await service->repository().liveTv().listDvrs(std::move(server));
        co_return !dvrs.empty();
    } catch (const plex::PlexLiveTvDisabledException&) {
        co_return false;
    }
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
    services.hasDvr = listsADvr;
    services.hostName = [] {
        return glaze::DeviceInfo::current().hostName;
    };
    services.openUrl = [&app](const QUrl& address) {
        return app.context().plugins->urlLauncher().launch(address);
    };
    services.toast = [&app](const QString& text, int durationMs) {
        util::showToastFor(app.logger(), text, durationMs);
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
