/*
 * Shows live TV for one server as a full page over the window, and holds the flow that leads to
 * it. openPlexLiveTv puts up a progress dialog, has findPinnedServer choose the server and one
 * connection, then pushes a PlexLiveTvPage or shows the error. The page is a thin frame: its panel
 * does the loading and playing, and the panel's played signal closes the page. Because the flow
 * waits on the network, it checks after the wait that its caller and navigator still exist before
 * it shows anything more.
 */
#include "app/plex_ui/plex_live_tv_page.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/plex_live_tv_panel.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/small_app_bar_header.h"
#include "app/widgets/translucent_fill.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace korvid::plex_ui {

// The initialiser copies service before the body moves it into the panel, so page and panel share
// it. Moving it in the initialiser would leave the panel with a null service.
PlexLiveTvPage::PlexLiveTvPage(PlexUiServices services, std::shared_ptr<plex::PlexService> service,
                               plex::PlexServer server, const QString& providerName, QWidget* parent)
    : QWidget(parent), _service(service)
{
    setObjectName(QStringLiteral("PlexLiveTvPage"));
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new widgets::SmallAppBarHeader(
        std::nullopt, [this] { close(); }, providerName + QStringLiteral(" · Live TV"), {}, this);
    header->setObjectName(QStringLiteral("PlexLiveTvHeader"));
    column->addWidget(header);
    _panel = new PlexLiveTvPanel(std::move(services), std::move(service), std::move(server), providerName, this);
    connect(_panel, &PlexLiveTvPanel::played, this, &PlexLiveTvPage::close);
    column->addWidget(_panel, 1);
}

PlexLiveTvPage::~PlexLiveTvPage() = default;

void PlexLiveTvPage::close()
{
    // Closing means removing the page's route. A page that is in no navigator, or whose route is
    // already gone, is left as it is, so a second call does no harm.
    if (glaze::Navigator* navigator = glaze::Navigator::of(this)) {
        if (glaze::Route* route = navigator->routeOf(this))
            navigator->removeRoute(route);
    }
}

void PlexLiveTvPage::keyPressEvent(QKeyEvent* event)
{
    // A back key stops here. Other keys go to QWidget, which ignores them so that they can reach
    // the parent.
    if (glaze::isBackKey(*event, focusWidget())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlexLiveTvPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // An alpha of 235 out of 255 lets about 8% of what lies behind the page show through.
    widgets::fillTranslucent(painter, event->rect(), QColor(0, 0, 0, 235));
}

void PlexLiveTvPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show alone; a page that is hidden and shown again leaves focus
    // where it is.
    if (_focused)
        return;
    _focused = true;
    // Keys work at once: the page holds focus until the grid or the error view takes it.
    if (!isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

QString plexLiveTvRoute(const QString& serverId)
{
    return QStringLiteral("/plex/%1/live").arg(serverId);
}

namespace {

// The service is taken by reference and must outlive the wait, which the caller ensures by holding
// its shared_ptr. The id is taken by value, so the coroutine keeps its own copy.
QCoro::Task<plex::PlexServer> findPinnedServer(plex::PlexService& service, QString serverId)
{
    const std::vector<plex::PlexServer> servers = co_await service.listServers();
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const plex::PlexServer& server) {
        return server.clientIdentifier == serverId;
    });
    // The error lists the names of the servers that were found, so the reader can tell a removed
    // server from a wrong account. With no servers the list is empty.
    if (found == servers.end()) {
        QStringList names;
        for (const plex::PlexServer& server : servers)
            names << server.name;
        throw std::runtime_error(QStringLiteral("Server %1 not found. Available: %2")
                                     .arg(serverId, names.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    const std::optional<plex::PlexConnection> connection = plex::pickPlexConnection(service, *found);
    if (!connection)
        throw std::runtime_error(QStringLiteral("No available connections for %1").arg(found->name).toStdString());
    // Returns a copy that carries just the picked connection, so later requests keep to it.
    co_return found->copyWith({*connection});
}

}  // namespace

QCoro::Task<> openPlexLiveTv(QWidget* context, PlexUiServices services, QString serverId, QString displayName)
{
    // Both are weak pointers because the window can close while the server list is being fetched.
    const QPointer<QWidget> caller(context);
    QPointer<glaze::Navigator> navigator = context ? glaze::Navigator::of(context) : nullptr;
    if (!navigator || !services.bootstrap)
        co_return;
    auto* progress = new PlexDialog(QString());
    progress->setObjectName(QStringLiteral("PlexLiveTvOpening"));
    progress->addText(QStringLiteral("⏳ Loading Live TV..."));
    // Back does nothing and the barrier does not dismiss, so the dialog is left for finish() below
    // to close once the request has ended.
    progress->setBackAction([] {});
    glaze::DialogOptions options;
    options.barrierDismissible = false;
    navigator->pushDialogRoute(progress, options, QStringLiteral("PlexLiveTvOpening"));
    const QPointer<PlexDialog> shown(progress);

    std::shared_ptr<plex::PlexService> service = services.bootstrap({});
    std::exception_ptr failure;
    std::optional<plex::PlexServer> server;
    // co_await is not allowed inside a catch handler, and the error box has to be awaited. The
    // exception is therefore kept and told further down.
    try {
        server = co_await findPinnedServer(*service, serverId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog is finished before the checks below, so it goes away even when the screen that
    // asked has gone.
    if (shown)
        shown->finish();
    if (!caller || !navigator)
        co_return;
    if (failure) {
        const QString text = glaze::describeException(failure);
        if (services.logger)
            services.logger->logW(QStringLiteral("ERROR opening Plex Live TV: ") + text);
        // Text for the screen passes through the logger's mask when there is a logger.
        auto* box =
            new widgets::AlertBox(QStringLiteral("Plex Live TV"), services.logger ? services.logger->mask(text) : text,
                                  nullptr, {{QStringLiteral("OK"), true}}, 0);
        box->setObjectName(QStringLiteral("PlexLiveTvOpenError"));
        co_await widgets::showAlertBox(caller, box, true);
        co_return;
    }
    // server is set here, since findPinnedServer either returns one or throws. Nothing has been
    // awaited since the navigator was checked, so it can be used without a new check.
    auto* page = new PlexLiveTvPage(std::move(services), std::move(service), std::move(*server), displayName);
    navigator->pushPageRoute(page, plexLiveTvRoute(serverId));
}

}  // namespace korvid::plex_ui
