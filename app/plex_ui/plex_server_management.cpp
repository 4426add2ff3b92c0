/*
 * Runs the dialogs that choose which collections of one server appear and that can remove the
 * server. A run goes from the loading dialog through the home user choice, the server lookup, the
 * connection choice and the section list to the collections dialog, then to saving, removing or
 * leaving. One ManagementRun lives in the outermost coroutine's frame and is passed by reference
 * to each step, which is sound because each step is awaited before the next begins. Steps report
 * failure by throwing, and the outermost coroutine turns that into a toast unless the user has
 * cancelled or the window has gone.
 */
#include "app/plex_ui/plex_server_management.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_ui/plex_collections.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/time_limit.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace korvid::plex_ui {

namespace {

constexpr int kErrorToastMs = 5000;
constexpr int kDoneToastMs = 2000;
constexpr int kNoContextToastMs = 3000;

// One run of the flow: what the load found and whether the user dismissed its loading dialog.
struct ManagementRun {
    PlexUiServices services;
    plex::PlexProviderEntry entry;
    ManagementWay way = ManagementWay::SetupEntry;
    // Becomes null when the window that asked is destroyed. log() and toast() then do nothing, and
    // no further dialog is opened.
    QPointer<QWidget> caller;
    // Set in one place, the loading route's finished handler, when the dialog closes while
    // `loading` is still set.
    bool cancelled = false;
    QPointer<PlexDialog> loading;
    // The home user's name, set by loadHomeUser and displayed for the drawer alone. It stays empty
    // when, for example, the user list could not be loaded or the chooser gave no answer.
    std::optional<QString> caption;
    plex::PlexServer server;  // with every connection, as it is saved
    // The rows of the collections dialog; save() also needs them to turn the ticked keys into the
    // saved map.
    std::vector<plex::PlexLibrarySection> sections;

    void log(const QString& line) const
    {
        if (caller && services.logger)
            services.logger->logI(QStringLiteral("[Plex] ") + line);
    }
    [[nodiscard]] bool drawer() const { return way == ManagementWay::Drawer; }
    // Either condition rules out further dialogs and error messages for this run.
    [[nodiscard]] bool gone() const { return cancelled || !caller; }
    void toast(const QString& text, int durationMs) const
    {
        if (caller && services.logger)
            util::showToastFor(*services.logger, text, durationMs);
    }
    void closeLoading()
    {
        if (loading) {
            // The member is cleared before finish() because the route's finished handler reads it.
            // Were it still set, the handler would log a dismissal and mark the run cancelled for
            // a close that the flow made itself.
            const QPointer<PlexDialog> shown = loading;
            loading = nullptr;
            shown->finish();
        }
    }
};

QString describe(const std::exception_ptr& error)
{
    return glaze::describeException(error);
}

// "Select Plex Home user" among the users that can be applied; `leftOut` users without a token of their own are
// named as not listed. The chosen user, or none when none was listed or the window went away.
QCoro::Task<std::optional<plex::PlexHomeUser>> chooseHomeUser(QWidget* context, std::vector<plex::PlexHomeUser> users,
                                                              int preselected, qsizetype leftOut)
{
    glaze::Navigator* navigator = glaze::Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new PlexDialog(QStringLiteral("Select Plex Home user"));
    dialog->setObjectName(QStringLiteral("PlexHomeUserChooser"));
    // A click on a row answers at once with that row's index, so there is no separate selection
    // state to keep.
    dialog->addText(
        QStringLiteral("Choose which Plex Home user should be used when loading collections from this server."));
    if (leftOut > 0) {
        const QString count = leftOut == 1 ? QStringLiteral("1 user") : QStringLiteral("%1 users").arg(leftOut);
        dialog->addText(
            QStringLiteral("Not listed: %1 without a token of their own, which cannot be used here.").arg(count),
            QStringLiteral("HomeUsersNotListed"));
    }
    for (std::size_t index = 0; index < users.size(); ++index) {
        const plex::PlexHomeUser& user = users[index];
        const bool chosen = static_cast<int>(index) == preselected;
        QString text = (chosen ? QStringLiteral("👤✓ ") : QStringLiteral("👤  ")) + user.title;
        if (user.restricted.value_or(false))
            text += QStringLiteral("\nRestricted user");
        auto* row = new QPushButton(text, dialog);
        row->setObjectName(QStringLiteral("HomeUser_") + user.id);
        QObject::connect(row, &QPushButton::clicked, dialog,
                         [dialog, index] { dialog->finish(static_cast<int>(index)); });
        dialog->body()->addWidget(row);
    }
    // Confirms the preselected row, since a click on another row has already closed the dialog.
    // With no rows listed it answers with an invalid value, which becomes "no user" below.
    dialog->addButton(QStringLiteral("Use Selected"), QStringLiteral("UseSelectedHomeUser"),
                      [dialog, preselected, listed = !users.empty()] {
                          dialog->finish(listed ? QVariant(preselected) : QVariant());
                      });
    dialog->setBackAction([] {});
    glaze::DialogOptions options;
    options.barrierDismissible = false;
    glaze::Route* route = navigator->pushDialogRoute(dialog, options, QStringLiteral("PlexHomeUserChooser"));
    const QVariant answer = co_await glaze::Navigator::result(route);
    if (!answer.isValid())
        co_return std::nullopt;
    // users is this coroutine's own copy, so an index handed out when the rows were built still
    // fits after the wait.
    co_return users.at(static_cast<std::size_t>(answer.toInt()));
}

// With two or more users and the window still there, asks which one to use, applies that user and
// takes the title as caption. Otherwise no dialog opens and no user is applied: the caption comes
// from the stored name, or else from the first user listed.
QCoro::Task<> loadHomeUser(ManagementRun& run, plex::PlexService& service)
{
    const std::vector<plex::PlexHomeUser> users = co_await service.listHomeUsers();
    const QString token = service.readToken().value_or(QString());
    const QString storedName = service.getSelectedHomeUserName().value_or(QString());
    // Counts all users, with or without a token. Of three users with one token among them, the
    // chooser lists one and reports two as left out.
    if (users.size() >= 2 && run.caller && !run.cancelled) {
        // Applying a user stores their token as the account's: one without a token of their own cannot be applied,
        // so the chooser lists only the others, and says how many it left out.
        std::vector<plex::PlexHomeUser> usable;
        std::copy_if(users.begin(), users.end(), std::back_inserter(usable),
                     [](const plex::PlexHomeUser& user) { return !user.authToken.isEmpty(); });
        // The first usable user is preselected when neither test below finds a match.
        int preselected = 0;
        for (std::size_t index = 0; index < usable.size(); ++index) {
            const plex::PlexHomeUser& user = usable[index];
            // A matching token decides in both ways of opening. The stored name is consulted just
            // for the drawer, and just when no token is stored; the empty checks keep two missing
            // values from counting as a match.
            const bool byToken = !token.isEmpty() && user.authToken == token;
            const bool byName = run.drawer() && token.isEmpty() && !storedName.isEmpty() && user.title == storedName;
            if (byToken || byName) {
                preselected = static_cast<int>(index);
                break;
            }
        }
        const qsizetype leftOut = static_cast<qsizetype>(users.size() - usable.size());
        const std::optional<plex::PlexHomeUser> chosen =
            co_await chooseHomeUser(run.caller, std::move(usable), preselected, leftOut);
        // The window is tested again because it may have been destroyed while the chooser was
        // open.
        if (chosen && run.caller) {
            service.applyHomeUser(*chosen);
            run.caption = chosen->title;
        }
        co_return;
    }
    if (!storedName.isEmpty())
        run.caption = storedName;
    else if (!users.empty())
        run.caption = users.front().title;
}

// A server stored with the entry is used as it is, without asking the account, so its connections
// are those known when it was saved. Otherwise the account's list is renewed under a time limit
// and searched by id; a timeout or a missing id throws.
QCoro::Task<plex::PlexServer> findServer(ManagementRun& run, plex::PlexService& service)
{
    if (run.entry.serverJson) {
        plex::PlexServer cached = plex::PlexServer::fromJson(*run.entry.serverJson);
        run.log(QStringLiteral("Using cached server object for ") + run.entry.serverId);
        run.log(QStringLiteral("Cached server: ") + cached.name);
        run.log(QStringLiteral("Connections: %1").arg(cached.connections.size()));
        if (run.drawer()) {
            for (const plex::PlexConnection& connection : cached.connections)
                run.log(QStringLiteral("  - %1 (local: %2, relay: %3)")
                            .arg(connection.uri.toString(),
                                 connection.local ? QStringLiteral("true") : QStringLiteral("false"),
                                 connection.relay ? QStringLiteral("true") : QStringLiteral("false")));
        }
        co_return cached;
    }
    run.log(QStringLiteral("No cached server, fetching from the Plex account service..."));
    // services.clock must be set, as the time limit runs on it.
    const std::vector<plex::PlexServer> servers =
        co_await withTimeLimit(*run.services.clock, service.renewServers(), kManagementDiscoveryLimitMs,
                               QStringLiteral("Server discovery timed out after 30 seconds"));
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const plex::PlexServer& server) {
        return server.clientIdentifier == run.entry.serverId;
    });
    // Another server's collections must never be saved under this entry: a server the account no longer lists
    // ends the load.
    if (found == servers.end()) {
        QStringList names;
        for (const plex::PlexServer& server : servers)
            names << server.name;
        // Both values go into a single arg() call, so a server name that happens to contain "%1"
        // is not taken for a placeholder.
        throw std::runtime_error(QStringLiteral("Server %1 not found. Available: %2")
                                     .arg(run.entry.serverId, names.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    run.log(QStringLiteral("Fetched server: ") + found->name);
    co_return *found;
}

// Tests the connections of run.server, the full list and not a pinned copy. No winner is reported
// by throwing, so callers may dereference the result without a check.
QCoro::Task<std::optional<plex::PlexConnection>> raceAll(ManagementRun& run, plex::PlexService& service)
{
    std::optional<plex::PlexConnection> winner = co_await service.findFastestConnection(run.server);
    if (!winner)
        throw std::runtime_error("Could not connect to any server address");
    co_return winner;
}

// Fills run.server and run.sections; throws what ends the load. Stops early (false) when the user cancelled.
QCoro::Task<bool> loadCollections(ManagementRun& run, std::shared_ptr<plex::PlexService> service)
{
    // The home user is not essential to the load: a failure here is logged and the collections are
    // loaded anyway, possibly without a caption.
    try {
        co_await loadHomeUser(run, *service);
    } catch (...) {
        run.log(QStringLiteral("Failed to load/select home users for %1 dialog: ")
                    .arg(run.drawer() ? QStringLiteral("collections") : QStringLiteral("management")) +
                describe(std::current_exception()));
    }
    // run.server keeps the whole connection list for the retry and for saving; requests go through
    // the pinned copy below, which is given a single connection.
    run.server = co_await findServer(run, *service);
    run.log(QStringLiteral("Server has %1 connections available").arg(run.server.connections.size()));
    // An empty pick starts the test of all connections; otherwise the picked one is tried first
    // and the others matter only if it times out.
    std::optional<plex::PlexConnection> connection = plex::pickPlexConnection(*service, run.server);
    if (!connection) {
        run.log(QStringLiteral("No saved preference, testing all connections in parallel..."));
        connection = co_await raceAll(run, *service);
        run.log(QStringLiteral("Fastest connection: ") + connection->uri.toString());
    } else {
        run.log(QStringLiteral("Using saved connection preference: ") + connection->uri.toString());
        if (run.drawer())
            run.log(QStringLiteral("Request URL will be: ") + connection->uri.toString() +
                    QStringLiteral("/library/sections"));
    }
    plex::PlexServer pinned = run.server.copyWith({*connection});
    // Checked before the sections are requested. Returning false instead of throwing keeps a
    // cancellation out of the caller's error path.
    if (run.cancelled) {
        run.log(QStringLiteral("Cancelled before fetchSections, aborting load."));
        co_return false;
    }
    run.log(QStringLiteral("About to call fetchSections..."));
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<plex::PlexLibrarySection> sections;
    // Carries the exception out of the handler, because the retry has to co_await and a catch
    // block cannot.
    std::exception_ptr first;
    try {
        sections = co_await withTimeLimit(*run.services.clock, service->repository().directory().listSections(pinned),
                                          kManagementFirstFetchLimitMs, QStringLiteral("Saved connection timed out"));
        run.log(QStringLiteral("SUCCESS! Fetched %1 sections in %2ms").arg(sections.size()).arg(elapsed.elapsed()));
    } catch (...) {
        first = std::current_exception();
    }
    if (first) {
        run.log(QStringLiteral("First attempt FAILED after %1ms").arg(elapsed.elapsed()));
        // A timeout is the one error that leads to a retry over the other addresses. Anything else
        // ends the load with its own message.
        if (!isTimeout(first))
            std::rethrow_exception(first);
        run.log(QStringLiteral("*** Saved connection timed out after 10 seconds, will retry with all connections ***"));
        run.log(QStringLiteral("Retrying: Testing all connections in parallel..."));
        const std::optional<plex::PlexConnection> winner = co_await raceAll(run, *service);
        run.log(QStringLiteral("Found working connection: ") + winner->uri.toString());
        pinned = run.server.copyWith({*winner});
        sections = co_await service->repository().directory().listSections(pinned);
        run.log(QStringLiteral("SUCCESS on retry! Fetched %1 sections").arg(sections.size()));
        // Saved after the sections have arrived, so an address that answered the connection test
        // but failed to list them does not replace the saved one.
        service->saveServerConnection(run.entry.serverId, winner->uri.toString());
        run.log(QStringLiteral("Updated saved connection preference to: ") + winner->uri.toString());
    }
    // The Live TV row stands only for a server that lists a DVR; when that cannot be told, it stays.
    bool liveTv = true;
    if (run.services.hasDvr) {
        try {
            QCoro::Task<bool> asking = run.services.hasDvr(service, pinned);
            liveTv = co_await std::move(asking);
        } catch (...) {
            run.log(QStringLiteral("Failed to query Plex Live TV availability: ") + describe(std::current_exception()));
        }
    }
    run.sections = collectionChoices(std::move(sections), liveTv);
    co_return true;
}

// Compares the lists as sets, because unticking and reticking a key moves it to the end. From 1, 2
// to 2, 1 is no change; from 1, 2 to 1, 3 is one, as the sizes match but 2 is missing. Neither
// list may repeat a key.
bool differs(const QStringList& initial, const QStringList& current)
{
    return initial.size() != current.size() ||
           std::any_of(initial.begin(), initial.end(), [&](const QString& key) { return !current.contains(key); });
}

void save(const ManagementRun& run, const QStringList& keys)
{
    // The map pairs the ticked keys with values drawn from the loaded sections. The toast counts
    // its entries, not the keys.
    const OrderedMap<QString, QString> saved = savedCollections(keys, run.sections);
    if (run.services.registry)
        run.services.registry->updateEnabledSections(run.entry.serverId, saved, run.server.toJson());
    run.toast(QStringLiteral("Updated %1 collection(s)").arg(saved.size()), kDoneToastMs);
}

QCoro::Task<> confirmRemove(const ManagementRun& run)
{
    auto* box =
        new widgets::AlertBox(QStringLiteral("Remove Plex Server?"),
                              QStringLiteral("Are you sure you want to remove \"") + run.entry.displayName +
                                  QStringLiteral("\"? This action cannot be undone."),
                              nullptr, {{QStringLiteral("Cancel"), false}, {QStringLiteral("Remove"), true}}, 0);
    box->setObjectName(QStringLiteral("RemovePlexServerPrompt"));
    const QVariant answer = co_await widgets::showAlertBox(run.caller, box, true);
    // An invalid answer, from a box that closed without a choice, is treated like Cancel.
    if (!run.caller || !answer.isValid() || !answer.toBool())
        co_return;
    if (run.services.registry)
        run.services.registry->removeServer(run.entry.serverId);
    run.toast(QStringLiteral("Removed ") + run.entry.displayName, kDoneToastMs);
}

// Travels through the dialog's QVariant answer as an int and is cast back in showCollections. Back
// also stands for an answer that never came and for a missing navigator.
enum class Closing { Save, Back, Remove };

// The collections dialog: its answer, with the ticked keys in `keys`.
QCoro::Task<Closing> showCollections(const ManagementRun& run, std::shared_ptr<QStringList> keys)
{
    glaze::Navigator* navigator = glaze::Navigator::of(run.caller);
    if (!navigator)
        co_return Closing::Back;
    auto* dialog = new PlexDialog(run.entry.displayName);
    dialog->setObjectName(QStringLiteral("PlexCollectionsDialog"));
    if (run.drawer() && run.caption)
        dialog->addText(QStringLiteral("Plex home user: ") + *run.caption, QStringLiteral("PlexHomeUserCaption"));
    dialog->addText(QStringLiteral("COLLECTIONS SHOWN IN LEFT DRAWER"));
    // Writes each change straight into the shared list, so runDialog sees the ticks whichever way
    // the dialog closes. Removing the key before appending it keeps a key from being listed twice.
    const auto toggled = [keys, dialog](const QString& key, bool ticked) {
        keys->removeAll(key);
        if (ticked)
            keys->append(key);
        // Looked up by object name because the Save button is created further down, after this
        // lambda; until then the lookup finds nothing and the call is skipped.
        if (auto* button = dialog->findChild<QPushButton*>(QStringLiteral("PlexCollectionsSave")))
            button->setEnabled(!keys->isEmpty());
    };
    dialog->body()->addWidget(new CollectionChecks(run.sections, *keys, toggled, dialog));
    // all_of is true for an empty range, so the notice appears both when there are no rows at all
    // and when Live TV is the only one.
    const bool onlyLiveTv = std::all_of(run.sections.begin(), run.sections.end(),
                                        [](const auto& section) { return section.id == kLiveTvSectionId; });
    if (onlyLiveTv)
        dialog->addText(QStringLiteral("No collections available"));
    auto* divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    dialog->body()->addWidget(divider);
    auto* remove = new QPushButton(QStringLiteral("🗑 Remove Server"), dialog);
    remove->setObjectName(QStringLiteral("PlexRemoveServer"));
    remove->setStyleSheet(QStringLiteral("color: #ef5350;"));
    QObject::connect(remove, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(static_cast<int>(Closing::Remove)); });
    dialog->body()->addWidget(remove);
    dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("PlexCollectionsCancel"),
                      [dialog] { dialog->finish(static_cast<int>(Closing::Back)); });
    QPushButton* saveButton = dialog->addButton(QStringLiteral("Save"), QStringLiteral("PlexCollectionsSave"),
                                                [dialog] { dialog->finish(static_cast<int>(Closing::Save)); });
    // Applies the rule of the toggle handler to the opening state, before a box has been touched.
    saveButton->setEnabled(!keys->isEmpty());
    glaze::DialogOptions options;
    options.barrierDismissible = false;
    glaze::Route* route = navigator->pushDialogRoute(dialog, options, QStringLiteral("PlexCollections"));
    const QVariant answer = co_await glaze::Navigator::result(route);
    // No valid answer counts as Back, which sends the run through the check for unsaved changes.
    co_return answer.isValid() ? static_cast<Closing>(answer.toInt()) : Closing::Back;
}

// Save stores the ticks at once and Remove goes on to its own prompt. Back asks about saving if
// the ticks differ from those the dialog opened with.
QCoro::Task<> runDialog(ManagementRun& run)
{
    QStringList initial;
    // For the drawer, the stored key "livetv" is replaced by the id that the Live TV row carries,
    // so that the row opens ticked. Doing this in `initial` keeps the replacement itself from
    // looking like a change.
    for (const QString& key : run.entry.enabledSections.keys())
        initial << (run.drawer() && key == u"livetv" ? kLiveTvSectionId : key);
    // The dialog edits this copy; `initial` stays untouched for the comparison after it closes.
    auto keys = std::make_shared<QStringList>(initial);
    const Closing closing = co_await showCollections(run, keys);
    // The dialog may have ended because the window was destroyed, and then nothing may be saved,
    // removed or asked.
    if (!run.caller)
        co_return;
    switch (closing) {
        case Closing::Save:
            save(run, *keys);
            co_return;
        case Closing::Remove:
            co_await confirmRemove(run);
            co_return;
        case Closing::Back:
            break;
    }
    if (!differs(initial, *keys))
        co_return;
    auto* box = new widgets::AlertBox(QStringLiteral("Save changes?"),
                                      QStringLiteral("You have unsaved changes to your collections."), nullptr,
                                      {{QStringLiteral("Discard"), false}, {QStringLiteral("Save"), true}}, 0);
    box->setObjectName(QStringLiteral("SaveChangesPrompt"));
    const QVariant answer = co_await widgets::showAlertBox(run.caller, box, true);
    // Discard and a prompt closed without an answer both leave the stored collections as they
    // were.
    if (run.caller && answer.isValid() && answer.toBool())
        save(run, *keys);
}

}  // namespace

QCoro::Task<> showPlexServerManagementDialog(QWidget* context, PlexUiServices services, plex::PlexProviderEntry entry,
                                             ManagementWay way)
{
    // The helpers hold references to this object, so it must stay in this frame until the last of
    // them has been awaited.
    ManagementRun run;
    run.services = std::move(services);
    run.entry = std::move(entry);
    run.way = way;
    run.caller = context;
    if (run.drawer()) {
        run.log(QStringLiteral("=============================================="));
        run.log(QStringLiteral("_showPlexServerActions called for: ") + run.entry.displayName);
    } else {
        run.log(QStringLiteral("showPlexServerManagementDialog called for: ") + run.entry.displayName);
    }
    run.log(QStringLiteral("Server ID: ") + run.entry.serverId);
    run.log(QStringLiteral("Has cached server: ") +
            (run.entry.serverJson ? QStringLiteral("true") : QStringLiteral("false")));
    if (run.drawer())
        run.log(QStringLiteral("=============================================="));
    glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
    // With a null context the toast stays silent too, because it tests run.caller. The message
    // therefore appears for a context that has no navigator.
    if (!navigator) {
        run.toast(QStringLiteral("Unable to open Plex server"), kNoContextToastMs);
        co_return;
    }

    auto* loading = new PlexDialog(QString());
    loading->setObjectName(QStringLiteral("PlexLoadingCollections"));
    loading->addText(QStringLiteral("⏳ Loading collections..."));
    // Outside the drawer the loading dialog gets an empty back action and a barrier that does not
    // dismiss it; in the drawer the user may dismiss it, which cancels the run.
    if (!run.drawer())
        loading->setBackAction([] {});
    glaze::DialogOptions options;
    options.barrierDismissible = run.drawer();
    glaze::Route* loadingRoute = navigator->pushDialogRoute(loading, options, QStringLiteral("PlexLoadingCollections"));
    run.loading = loading;
    // The flow closes the loading dialog itself (clearing run.loading first); any other close is the user's.
    QObject::connect(loadingRoute, &glaze::Route::finished, loading, [&run] {
        if (run.loading) {
            run.loading = nullptr;
            run.cancelled = true;
            run.log(QStringLiteral("Loading dialog dismissed by user."));
        }
    });

    std::shared_ptr<plex::PlexService> service = run.services.bootstrap({});
    if (run.cancelled) {
        run.log(QStringLiteral("Cancelled after bootstrap, aborting load."));
        co_return;
    }
    // Kept until after the handler so that the service can be released before the outcome is
    // reported.
    std::exception_ptr failure;
    bool loaded = false;
    try {
        loaded = co_await loadCollections(run, service);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialogs that follow work from what the load left in `run`, so this coroutine's hold on
    // the service ends here rather than lasting while they are open.
    service.reset();
    if (failure) {
        run.log(QStringLiteral("ERROR loading collections: ") + describe(failure));
        // An error that arrives after the user has cancelled is logged at most, since nobody is
        // waiting for the result.
        if (run.gone()) {
            run.log(QStringLiteral("Error after cancellation or unmounted context, aborting error UI."));
            co_return;
        }
        run.closeLoading();
        run.toast(isTimeout(failure)
                      ? QStringLiteral("Request timed out. Please check your connection to the Plex server.")
                      : QStringLiteral("Error loading collections: ") + describe(failure),
                  kErrorToastMs);
        co_return;
    }
    // loaded is false when loadCollections stopped at its own check. gone() catches a dismissal or
    // a lost window that came later, while the sections were being fetched.
    if (!loaded || run.gone()) {
        run.log(QStringLiteral("Load completed but dialog was cancelled or context unmounted, skipping UI."));
        co_return;
    }
    // Closed before the collections dialog opens, so the two are not stacked and a later close
    // cannot be mistaken for a dismissal of the load.
    run.closeLoading();
    co_await runDialog(run);
}

}  // namespace korvid::plex_ui
