/*
 * Carries one chosen library item to playback: it fetches fuller details, then either asks how to
 * play the item or lists its children, where a chosen child runs through the same steps again. One
 * ItemFlow sits in the outermost coroutine's frame and is passed down by reference, which holds
 * because each step is awaited by the one that started it. The calling widget may vanish during
 * any wait, so the steps look at it again before they go on and end quietly once it is gone.
 */
#include "app/plex_ui/plex_item_details.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_children_dialog.h"
#include "app/plex_ui/plex_details_dialog.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/time_limit.h"
#include "app/widgets/image_loader.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"

#include <QPointer>

namespace korvid::plex_ui {

namespace {

// The timeout's log line spells out "15 seconds" itself, so both must change together.
constexpr int kChildrenLimitMs = 15'000;

// One chosen item's flow and what it shares with the flows its children lead into.
struct ItemFlow {
    PlexUiServices services;
    std::shared_ptr<plex::PlexService> service;
    plex::PlexServer server;
    QString providerName;
    QString sectionTitle;
    // Turns null when the widget is destroyed; test it after a co_await before using it.
    QPointer<QWidget> caller;
    // Read once when the flow starts and reused for the artwork of the item and of its children.
    std::optional<QString> token;

    // The plain debug output of the library screens, masked.
    void debug(const QString& line) const
    {
        if (services.logger)
            services.logger->printRaw(line);
    }
    // Without a live caller or its snack bars the text goes to the debug log instead.
    void snack(const QString& text) const
    {
        glaze::SnackBars* bars = caller ? glaze::SnackBars::of(caller) : nullptr;
        if (bars)
            bars->show(text);
        else
            debug(text);
    }
    [[nodiscard]] std::optional<QUrl> artworkOf(const plex::PlexItem& item) const
    {
        return plex::plexArtworkAddress(item, token);
    }
};

// Kind and media must both fit: a movie without a primary part is not playable here and leads to
// the children browser, as any other kind does.
bool isDirectlyPlayable(const plex::PlexItem& item)
{
    const bool playableKind = item.type == plex::PlexItemType::movie || item.type == plex::PlexItemType::episode ||
                              item.type == plex::PlexItemType::track;
    return playableKind && item.primaryPart().has_value();
}

// Declared ahead because openDetails and openChildrenBrowser call each other, one round for each
// level the user descends.
QCoro::Task<> openDetails(const ItemFlow& flow, plex::PlexItem item);

// Exceptions from planning or playback end here, logged and shown to the user, so callers need not
// catch them.
QCoro::Task<> playItem(const ItemFlow& flow, plex::PlexItem item, bool resume)
{
    // An item with no stored offset starts at 0 even when resuming was chosen.
    const qint64 resumeMs = resume ? item.viewOffsetMs.value_or(0) : 0;
    flow.debug(QStringLiteral("=== Plex Playback ==="));
    flow.debug(QStringLiteral("Title: ") + item.title);
    flow.debug(QStringLiteral("Resume position: %1ms").arg(resumeMs));
    try {
        plex::PlexPlayPlan plan = flow.service->repository().playback().planPlayback(item);
        flow.debug(QStringLiteral("Play plan created, calling PlexPlaybackController.play"));
        // Thrown into the catch below, so a window without playback reports it the way a failed
        // start does.
        if (!flow.services.playPlexItem)
            throw std::runtime_error("No Plex playback in this window");
        QCoro::Task<> playing = flow.services.playPlexItem(std::move(item), std::move(plan), flow.providerName,
                                                           resumeMs, flow.sectionTitle, flow.service);
        co_await std::move(playing);
    } catch (...) {
        flow.debug(QStringLiteral("Failed to play Plex item: ") + glaze::describeException(std::current_exception()));
        // Shown as the search screen shows it: a failed start must not look like nothing happened.
        if (flow.caller)
            flow.snack(QStringLiteral("Failed to start Plex playback."));
    }
}

// Closing the dialog without a choice ends the flow. The item stays in this frame while the dialog
// is open and is moved on only afterwards.
QCoro::Task<> showDetailsDialog(const ItemFlow& flow, plex::PlexItem item)
{
    const std::optional<PlexPlayChoice> choice =
        co_await askHowToPlay(flow.caller, item, flow.artworkOf(item), PlexDetailsForm::Full);
    if (!flow.caller || !choice)
        co_return;
    co_await playItem(flow, std::move(item), *choice == PlexPlayChoice::Resume);
}

// The modal spinner while children load: a click outside leaves it, a back key closes it (the load goes on).
glaze::Route* showSpinner(glaze::Navigator& navigator)
{
    auto* spinner = new PlexDialog(QString());
    spinner->setObjectName(QStringLiteral("PlexChildrenSpinner"));
    spinner->setMinimumWidth(0);
    spinner->addText(QStringLiteral("⏳"));
    glaze::DialogOptions options;
    options.barrierDismissible = false;
    return navigator.pushDialogRoute(spinner, options, QStringLiteral("PlexChildrenSpinner"));
}

// Returns nullopt when loading failed, which has then been logged and reported to the user; an
// empty list means the load succeeded but found nothing. The caller relies on that difference to
// avoid a second message.
QCoro::Task<std::optional<std::vector<plex::PlexItem>>> loadChildren(const ItemFlow& flow, const plex::PlexItem& item)
{
    try {
        std::vector<plex::PlexItem> children = co_await withTimeLimit(
            *flow.services.clock, flow.service->repository().directory().fetchChildren(flow.server, item.ratingKey),
            kChildrenLimitMs, QStringLiteral("Timed out loading items"));
        co_return children;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (isTimeout(error)) {
            flow.debug(
                QStringLiteral("[PlexGridView] Timed out loading children for %1 after 15 seconds").arg(item.title));
            flow.snack(QStringLiteral("Timed out loading items for ") + item.title);
        } else {
            flow.debug(QStringLiteral("Failed to load child items: ") + glaze::describeException(error));
            flow.snack(QStringLiteral("Unable to load items for ") + item.title);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> openChildrenBrowser(const ItemFlow& flow, plex::PlexItem item)
{
    QPointer<glaze::Navigator> navigator = glaze::Navigator::of(flow.caller);
    if (!navigator)
        co_return;
    flow.debug(QStringLiteral("[PlexGridView] Item %1 has no playable media, fetching children").arg(item.title));
    const QPointer<glaze::Route> spinner = showSpinner(*navigator);
    const std::optional<std::vector<plex::PlexItem>> children = co_await loadChildren(flow, item);
    // During the load the user may have closed the spinner or the navigator may have gone, so the
    // route is removed only if both still exist and it has not finished.
    if (navigator && spinner && !spinner->isFinished())
        navigator->removeRoute(spinner);
    if (!flow.caller || !navigator || !children)
        co_return;
    if (children->empty()) {
        flow.snack(QStringLiteral("No playable items found under ") + item.title);
        co_return;
    }
    widgets::ImageLoader* loader = widgets::ImageLoader::of(flow.caller);
    // The artwork callback borrows the flow, so it must not be called after the flow's coroutine
    // has ended.
    auto* dialog = new PlexChildrenDialog(
        item, *children, [&flow](const plex::PlexItem& child) { return flow.artworkOf(child); }, loader);
    glaze::Route* route = navigator->pushDialogRoute(dialog, {}, QStringLiteral("PlexChildren"));
    dialog->focusFirstRow();
    const QVariant chosen = co_await glaze::Navigator::result(route);
    // An invalid result means the dialog was closed without picking a child.
    if (!flow.caller || !chosen.isValid())
        co_return;
    // The result is the row in the children list. With 3 children, row 2 passes the check below
    // and row 3 does not; a negative value becomes a huge unsigned one and is turned down too.
    const auto row = static_cast<std::size_t>(chosen.toInt());
    if (row < children->size())
        co_await openDetails(flow, (*children)[row]);
}

// Fetches before deciding, since the playable check reads the item's media part and the fetched
// copy replaces the listed one.
QCoro::Task<> openDetails(const ItemFlow& flow, plex::PlexItem item)
{
    flow.debug(QStringLiteral("=== Opening details for: %1 ===").arg(item.title));
    try {
        // Received in a separate variable, so a failed fetch leaves the listed item whole and the
        // flow goes on with it.
        plex::PlexItem enriched =
            co_await flow.service->repository().directory().fetchDetails(flow.server, item.ratingKey);
        item = std::move(enriched);
        flow.debug(QStringLiteral("Fetched enriched item details"));
    } catch (...) {
        flow.debug(QStringLiteral("Failed to fetch item details: ") +
                   glaze::describeException(std::current_exception()));
    }
    if (!flow.caller)
        co_return;
    if (isDirectlyPlayable(item))
        co_await showDetailsDialog(flow, std::move(item));
    else
        co_await openChildrenBrowser(flow, std::move(item));
}

}  // namespace

QCoro::Task<> openPlexItemDetails(QWidget* context, PlexUiServices services, std::shared_ptr<plex::PlexService> service,
                                  plex::PlexServer server, plex::PlexItem item, QString providerName,
                                  QString sectionTitle)
{
    ItemFlow flow{std::move(services),
                  std::move(service),
                  std::move(server),
                  std::move(providerName),
                  std::move(sectionTitle),
                  context,
                  {}};
    // Must come before the token is read, which needs the service; the clock is dereferenced later
    // for the time limit on loading children.
    if (!flow.service || !flow.services.clock)
        co_return;
    flow.token = flow.service->readToken();
    co_await openDetails(flow, std::move(item));
}

}  // namespace korvid::plex_ui
