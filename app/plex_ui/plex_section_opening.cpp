/*
 * Takes a request for one library section from the account's server list to an open screen. A
 * loading dialog covers the wait while the server is looked up by id and reduced to one
 * connection; then either the failure box or the section screen follows. The work is a chain of
 * coroutines on one service, whose ownership passes through the section source into the screen's
 * body. The window or the navigator can vanish at a suspension, so both are held weakly and tested
 * again before they are used.
 */
#include "app/plex_ui/plex_section_opening.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/plex_genre_page.h"
#include "app/plex_ui/plex_grid_loader.h"
#include "app/plex_ui/plex_section_screen.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace korvid::plex_ui {

namespace {

// A failure with the text the user reads.
std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

void log(const PlexUiServices& services, const QString& line)
{
    if (services.logger)
        services.logger->logI(line);
}

// A secure connection on the local network gives "HTTPS • LAN"; a plain remote one through a relay
// gives "HTTP • Remote • Relay".
QString connectionLabel(const plex::PlexConnection& connection)
{
    QStringList parts{connection.isSecure() ? QStringLiteral("HTTPS") : QStringLiteral("HTTP"),
                      connection.local ? QStringLiteral("LAN") : QStringLiteral("Remote")};
    if (connection.relay)
        parts << QStringLiteral("Relay");
    return parts.join(QStringLiteral(" • "));
}

// The server as the account lists it now, pinned to the connection chosen for it.
QCoro::Task<plex::PlexServer> pinnedServer(const PlexUiServices& services, std::shared_ptr<plex::PlexService> service,
                                           QString serverId)
{
    // services is a reference held across this suspension; it stays valid because openPlexSection
    // keeps its own copy in its frame while it awaits this task.
    const std::vector<plex::PlexServer> servers = co_await service->listServers();
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const plex::PlexServer& server) {
        return server.clientIdentifier == serverId;
    });
    if (found == servers.end()) {
        QStringList ids;
        for (const plex::PlexServer& server : servers)
            ids << server.clientIdentifier;
        throw failure(
            QStringLiteral("Server %1 not found. Available: %2").arg(serverId, ids.join(QStringLiteral(", "))));
    }
    // Logged before the choice, so the log shows the candidates even when none is picked.
    for (const plex::PlexConnection& connection : found->connections)
        log(services, QStringLiteral("Connection: %1 (local: %2, secure: %3, relay: %4)")
                          .arg(connection.uri.toString(), connection.local ? u"true" : u"false",
                               connection.isSecure() ? u"true" : u"false", connection.relay ? u"true" : u"false"));
    const std::optional<plex::PlexConnection> chosen = plex::pickPlexConnection(*service, *found);
    if (!chosen) {
        log(services, QStringLiteral("No connection could be selected!"));
        throw failure(QStringLiteral("No available connections for server ") + found->name);
    }
    log(services, QStringLiteral("Selected connection: %1 (%2)").arg(chosen->uri.toString(), connectionLabel(*chosen)));
    co_return found->copyWith({*chosen});
}

// Either body takes over the source and with it the reference to the service. No parent is given
// here: PlexSectionScreen adopts the body.
QWidget* sectionBody(const PlexUiServices& services, PlexSectionSource source, const QString& sortKey)
{
    if (sortKey == u"genre")
        return new PlexGenreSelectionPage(services, std::move(source));
    return new PlexGridContentLoader(services, std::move(source), sortTypeForKey(sortKey));
}

QCoro::Task<> showFailure(QWidget* context, const PlexUiServices& services, const QString& error)
{
    // The message can contain server ids, so it passes through the logger's mask before it is
    // shown.
    const QString shown = services.logger ? services.logger->mask(error) : error;
    auto* box = new widgets::AlertBox(
        QStringLiteral("Failed to Load Plex Content"),
        QStringLiteral("Error: ") + shown + QStringLiteral("\n\nPlease check your connection and try again."), nullptr,
        {{QStringLiteral("OK"), true}}, 0);
    box->setObjectName(QStringLiteral("PlexSectionFailure"));
    co_await widgets::showAlertBox(context, box, true);
}

}  // namespace

plex::PlexIdentity browserPlexIdentity()
{
    return {QStringLiteral("Korvid"), QStringLiteral("1.0.0"), QStringLiteral("Korvid"), QStringLiteral("Glaze")};
}

// services and request are taken by value: a reference could dangle once the coroutine suspends
// and its caller goes on.
QCoro::Task<> openPlexSection(QWidget* context, PlexUiServices services, PlexSectionRequest request)
{
    const QPointer<QWidget> caller(context);
    log(services, QStringLiteral("=== Opening Plex grid for %1 - %2 ===").arg(request.sectionTitle, request.sortKey));
    QPointer<glaze::Navigator> navigator = caller ? glaze::Navigator::of(caller) : nullptr;
    // Without a window to show it in, a service factory or a clock, the opening ends here before a
    // dialog appears.
    if (!navigator || !services.bootstrap || !services.clock)
        co_return;
    auto* loading = new PlexDialog(QString());
    loading->setObjectName(QStringLiteral("PlexSectionLoading"));
    loading->addText(QStringLiteral("⏳"));
    glaze::DialogOptions options;
    options.barrierDismissible = false;
    const QPointer<glaze::Route> loadingRoute =
        navigator->pushDialogRoute(loading, options, QStringLiteral("PlexSectionLoading"));
    // Tolerates a route that has already finished and a navigator that has gone, since either can
    // happen while the server is being looked up.
    const auto closeLoading = [loadingRoute, navigator] {
        if (loadingRoute && navigator && !loadingRoute->isFinished())
            navigator->removeRoute(loadingRoute);
    };

    std::shared_ptr<plex::PlexService> service = services.bootstrap(browserPlexIdentity());
    // Stays empty exactly when the lookup threw. A catch handler cannot contain co_await, so the
    // error is carried out as text and its box is shown further down.
    std::optional<plex::PlexServer> server;
    QString error;
    try {
        server = co_await pinnedServer(services, service, request.serverId);
    } catch (...) {
        error = glaze::describeException(std::current_exception());
    }
    // Runs on success and failure alike, so the loading dialog is gone before the failure box or
    // the screen comes up.
    closeLoading();
    if (!server) {
        // The kept list may name the server as it no longer is: the next opening asks the account again.
        service->forgetServers();
        log(services, QStringLiteral("ERROR opening Plex grid: ") + error);
        if (caller)
            co_await showFailure(caller, services, error);
        co_return;
    }
    if (!caller || !navigator)
        co_return;
    // Gives up this coroutine's hold on the service; service and server must not be used below.
    // The request's strings are copied because the title and route name still need them.
    PlexSectionSource source{std::move(service), std::move(*server), request.sectionKey, request.sectionTitle,
                             request.displayName};
    auto* screen = new PlexSectionScreen(request.sectionTitle, request.sortTitle,
                                         sectionBody(services, std::move(source), request.sortKey));
    // Server "abc", section "3" and order "year" give the route name "/plex/abc/3/year".
    co_await navigator->pushPage(
        screen, QStringLiteral("/plex/%1/%2/%3").arg(request.serverId, request.sectionKey, request.sortKey));
}

}  // namespace korvid::plex_ui
