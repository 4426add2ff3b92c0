/*
 * Connects the Plex setup and live TV screens to the window's Plex context, registry, players and
 * platform plugins. plexUiServices gathers the callbacks, and the two open functions build a new
 * set and start the screen's coroutine in the app's main scope. Playback requests are passed on to
 * the app's on-demand or live controller, with the Plex service handed along as a shared pointer.
 * App is held by reference and must outlive the services.
 */
#include "app/shell/wiring/plex_ui_wiring.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/live_tv_errors.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_repository.h"
#include "app/plex_playback/plex_live_controller.h"
#include "app/plex_ui/plex_live_tv_page.h"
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
    // An unset variable gives an empty URL, which is not valid, so the build's service stays.
    // QHostAddress parses numeric addresses and does no name lookup, so a host given as a name is
    // refused, even localhost. Only the account service is replaced; the rest of the configuration
    // remains the build's.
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
        // The service and server are taken by value, so the coroutine's frame keeps the service
        // alive while the listing is awaited. Only the disabled live TV error becomes an answer of
        // false; other exceptions pass to the caller.
        const std::vector<plex::PlexDvr> dvrs = co_await service->repository().liveTv().listDvrs(std::move(server));
        co_return !dvrs.empty();
    } catch (const plex::PlexLiveTvDisabledException&) {
        co_return false;
    }
}

}  // namespace

std::shared_ptr<plex::PlexService> bootstrapPlexService(App& app, const plex::PlexIdentity& identity)
{
    return plex::PlexService::bootstrap(app.plexContext(), identity);
}

plex_ui::PlexUiServices plexUiServices(App& app)
{
    plex_ui::PlexUiServices services;
    services.bootstrap = [&app](const plex::PlexIdentity& identity) {
        return bootstrapPlexService(app, identity);
    };
    services.registry = &app.plexRegistry();
    // A plain function is enough here, as the service passed to it brings the repository and
    // nothing is needed from app.
    services.hasDvr = listsADvr;
    services.playPlexItem = [&app](plex::PlexItem item, plex::PlexPlayPlan plan, QString providerName,
                                   std::optional<qint64> resumeOffsetMs, std::optional<QString> categoryName,
                                   std::shared_ptr<plex::PlexService> service) {
        return app.plexVod().play(std::move(item), std::move(plan), std::move(providerName), resumeOffsetMs,
                                  std::move(categoryName), std::move(service));
    };
    services.hostName = [] {
        return glaze::DeviceInfo::current().hostName;
    };
    services.openUrl = [&app](const QUrl& address) {
        return app.context().plugins->urlLauncher().launch(address);
    };
    services.logger = &app.logger();
    services.clock = &app.clock();
    // The link page is read once, when the services are built, and the environment override does
    // not touch it.
    services.linkPage = plexClientConfig().linkPage;
    services.globals = &app.globals();
    services.playLive = [&app](plex::PlexChannel channel, QString dvrId, QString providerName, plex::PlexServer server,
                               std::shared_ptr<plex::PlexService> service, plex::PlexStream stream) {
        return app.plexLive().play(std::move(channel), std::move(dvrId), std::move(providerName), std::move(server),
                                   std::move(service), std::move(stream));
    };
    return services;
}

void openPlexLiveTvPage(App& app, glaze::Navigator& navigator, const QString& serverId, const QString& displayName)
{
    app.startInMainScope(plex_ui::openPlexLiveTv(navigator.view(), plexUiServices(app), serverId, displayName));
}

void openPlexSetup(App& app, glaze::Navigator& navigator)
{
    app.startInMainScope(plex_ui::showPlexPreviewDialog(navigator.view(), plexUiServices(app)));
}

}  // namespace korvid::shell
