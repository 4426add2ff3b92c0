/*
 * Turns main menu rows into actions: opening pages and dialogs, asking for confirmation, clearing
 * caches and restarting the loading. The callables from actionFor() are bound to this object,
 * while delayed dialogs and maintenance coroutines carry their own copy of the services and so do
 * not need it any more. Procedures that touch the guide share an order: clear, start the reload
 * without waiting for it, then reset the coverage baseline and schedule a check. Service callbacks
 * are optional, and one that is not set is skipped or ends the action early.
 */
#include "app/menu/main_menu_actions.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/menu/cache_files_cleanup.h"
#include "app/menu/filter_dialog.h"
#include "app/menu/menu_dialogs.h"
#include "app/menu/menu_icons.h"
#include "app/widgets/option_dialog.h"
#include "glaze/clock.h"
#include "glaze/directories.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"

#include <QDir>
#include <QTimer>

namespace korvid::menu {

namespace {

void toast(const MenuServices& services, const QString& text, int durationMs)
{
    util::showToastFor(services.logger, text, durationMs);
}

// The function is taken by reference, so it must outlive the await. The callers here await at once
// and hold the services in a coroutine frame that stays alive meanwhile.
QCoro::Task<> awaitIfSet(const std::function<QCoro::Task<>()>& step)
{
    if (step)
        co_await step();
}

void callIfSet(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

// The file caches, then every source's processed guide.
QCoro::Task<> emptyFileCaches(const MenuServices& services)
{
    // Awaited one after the other, so the guide's cache is cleared only when the first step has
    // finished. An unset step counts as done.
    co_await awaitIfSet(services.emptyFileCaches);
    co_await awaitIfSet(services.clearEpgCache);
}

// Empties the lists in memory and leaves the disk alone. The procedures that call it go on to
// reloadEverything(), which starts filling them again.
void clearCatalogue(Globals& globals)
{
    ProviderData& p = globals.p;
    p.cats.clear();
    p.chans.clear();
    p.vodCats.clear();
    p.vodStreams.clear();
    p.seriesCats.clear();
    p.seriesStreams.clear();
    p.epgChans.clear();
    p.epgProgs.clear();
}

// The baseline first, then a check 10 s later that runs even with the tracker switched off.
QCoro::Task<> restartCoverageCheck(const MenuServices& services)
{
    co_await awaitIfSet(services.resetCoverageBaseline);
    // Without an anchor there is no object to tie the timer to, so the check is dropped; the
    // baseline has been reset by then.
    if (!services.checkCurrentCoverage || !services.anchor)
        co_return;
    // Only the check function is copied into the timer, so the services may be gone when it fires.
    // The coroutine ends once the timer is set and does not wait for the check.
    services.clock.singleShot(MainMenuActions::kCoverageCheckDelayMs, services.anchor,
                              [check = services.checkCurrentCoverage] { check(true); });
}

// Starts the catalogue and the guide loading again; neither is awaited.
void reloadEverything(const MenuServices& services)
{
    callIfSet(services.reloadSources);
    callIfSet(services.loadEpgInBackground);
}

QWidget* appContext(const MenuServices& services)
{
    return services.appContext ? services.appContext() : nullptr;
}

// The window's context, or null after telling the user that it cannot be reached.
QWidget* reachableAppContext(const MenuServices& services)
{
    QWidget* context = appContext(services);
    if (!context)
        toast(services, QStringLiteral("Navigation error: app context unavailable."), MainMenuActions::kShortToastMs);
    return context;
}

}  // namespace

MainMenuActions::MainMenuActions(MenuServices services, std::function<void()> closeDrawer)
    : _services(std::move(services)), _closeDrawer(std::move(closeDrawer))
{
}

void MainMenuActions::closeDrawer() const
{
    callIfSet(_closeDrawer);
}

// Hands the task to the services' own starter when there is one, else to the guarded starter with
// an empty second argument.
void MainMenuActions::start(QCoro::Task<> task) const
{
    if (_services.start)
        _services.start(std::move(task));
    else
        glaze::startGuarded(std::move(task), {});
}

void MainMenuActions::pushPage(MenuPage page) const
{
    // Closing comes first and happens even if no page can be shown, for want of a context, a
    // navigator or a page factory.
    closeDrawer();
    QWidget* context = appContext(_services);
    glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
    if (!navigator || !_services.makePage)
        return;
    navigator->pushPageRoute(_services.makePage(page, {}), routeName(page));
}

std::function<void()> MainMenuActions::actionFor(const MenuItemData& row) const
{
    // These three helpers build the common kinds of action. Their lambdas hold this, so an action
    // may be called only while this object exists. A procedure gets the services by value and from
    // then on runs on that copy.
    const auto procedure = [this](QCoro::Task<> (*run)(MenuServices)) -> std::function<void()> {
        return [this, run] {
            closeDrawer();
            start(run(_services));
        };
    };
    const auto page = [this](MenuPage shown) -> std::function<void()> {
        return [this, shown] {
            pushPage(shown);
        };
    };
    const auto confirmed = [this](void (MainMenuActions::*confirm)() const) -> std::function<void()> {
        return [this, confirm] {
            closeDrawer();
            (this->*confirm)();
        };
    };
    switch (row.id) {
        case MenuRowId::Label:
        case MenuRowId::PlexServer:
        case MenuRowId::ManageProviders:
            return {};
        case MenuRowId::Source:
            // The name is copied out of the row, which need not outlive this call.
            return [this, name = row.providerName] {
                openSource(name);
            };
        case MenuRowId::AddProvider:
            return [this] {
                closeDrawer();
                QWidget* context = appContext(_services);
                if (!context)
                    toast(_services, QStringLiteral("Error: Cannot open Add Provider dialog."), kShortToastMs);
                else if (_services.showAddProviderDialog)
                    _services.showAddProviderDialog(context);
            };
        case MenuRowId::RemoteProvision:
            return page(MenuPage::WebAccess);
        case MenuRowId::AppSettings:
            return page(MenuPage::AppSettings);
        case MenuRowId::Acknowledgments:
            return page(MenuPage::Acknowledgements);
        case MenuRowId::DebugCache:
            return page(MenuPage::DebugCache);
        case MenuRowId::EpgCoverageDebug:
            return page(MenuPage::EpgCoverageDebug);
        case MenuRowId::DebugLog:
            return page(MenuPage::DebugLog);
        case MenuRowId::CheckForUpdates:
            return [this] {
                // Tested before pushPage(), since that is what closes the drawer: the toast
                // appears with the menu still open.
                if (_services.isOtaUpdateInProgress && _services.isOtaUpdateInProgress()) {
                    toast(_services, QStringLiteral("An update is already in progress."), kShortToastMs);
                    return;
                }
                pushPage(MenuPage::OtaUpdate);
            };
        case MenuRowId::About:
            return [this] {
                closeDrawer();
                if (QWidget* context = appContext(_services))
                    start(aboutPop(context));
            };
        case MenuRowId::RefreshGuide:
            return procedure(&MainMenuActions::refreshGuide);
        case MenuRowId::ClearGuideCache:
            return procedure(&MainMenuActions::clearGuideCache);
        case MenuRowId::ClearImageCache:
            return procedure(&MainMenuActions::clearImageCache);
        case MenuRowId::ClearAllCaches:
            return procedure(&MainMenuActions::clearCaches);
        case MenuRowId::ForceRedownload:
            return procedure(&MainMenuActions::forceRedownload);
        case MenuRowId::ClearAllCacheFiles:
            return confirmed(&MainMenuActions::confirmCacheFiles);
        case MenuRowId::ResetApp:
            return confirmed(&MainMenuActions::confirmReset);
        case MenuRowId::ExitApp:
            return confirmed(&MainMenuActions::confirmExit);
    }
    // Reached only by an id without a case above; it gets an empty function, as a label does.
    return {};
}

void MainMenuActions::openSource(const QString& providerName) const
{
    closeDrawer();
    if (!_services.anchor)
        return;
    // Captures a copy of the services and not this, because the object may be replaced during the
    // 100 ms. That is also why showSourceDialog() is static.
    _services.clock.singleShot(kSourceDialogDelayMs, _services.anchor,
                               [services = _services, providerName] { showSourceDialog(services, providerName); });
}

void MainMenuActions::openPlexServer(const plex::PlexProviderEntry& entry) const
{
    closeDrawer();
    if (!_services.anchor)
        return;
    _services.clock.singleShot(kSourceDialogDelayMs, _services.anchor, [services = _services, entry] {
        // The context is looked up when the timer fires, not when the row is chosen, so a window
        // that changed during the delay is noticed.
        QWidget* context = appContext(services);
        if (!context || !glaze::Navigator::of(context)) {
            toast(services, QStringLiteral("Unable to open Plex server"), kShortToastMs);
            return;
        }
        if (services.managePlexServer) {
            QCoro::Task<> managing = services.managePlexServer(context, entry);
            // Repeats the choice made in start(), which cannot be called here because the lambda
            // does not hold this.
            if (services.start)
                services.start(std::move(managing));
            else
                glaze::startGuarded(std::move(managing), {});
        }
    });
}

void MainMenuActions::showSourceDialog(const MenuServices& services, const QString& providerName)
{
    QWidget* context = reachableAppContext(services);
    if (!context)
        return;
    glaze::Navigator* navigator = glaze::Navigator::of(context);
    if (!navigator) {
        toast(services, QStringLiteral("Navigation error: app context disposed."), kShortToastMs);
        return;
    }
    services.logger.logI(QStringLiteral("Main menu: dialog of source ") + providerName);
    const QSize view = navigator->view()->size();
    // Small landscape means a short side under 600 px and a width above the height. A view of 800
    // x 480 gets an inset of 8 and a dialog of at most 480 x 464. One of 400 x 800 is upright, so
    // the inset stays 16 and the limit is 368 x 768.
    const bool smallLandscape = std::min(view.width(), view.height()) < 600 && view.width() > view.height();
    const int inset = smallLandscape ? 8 : 16;
    const QSize maxSize(std::min(480, view.width() - 32), view.height() - 2 * inset);

    // Each option's page goes on after the dialog's route has gone, on the next turn of the event loop.
    auto later = [anchor = services.anchor](std::function<void()> fn) {
        // The anchor is tested when the option is chosen, which may be long after the dialog
        // opened. Passing it as the timer's context object also drops the call if it is destroyed
        // before the next turn.
        return [anchor, fn = std::move(fn)] {
            if (anchor)
                QTimer::singleShot(0, anchor, fn);
        };
    };
    // The navigator is held through a QPointer, which turns null if it is deleted while the dialog
    // is open; the page is then not pushed.
    const auto pushStatsPage = [services, providerName, navigator = QPointer<glaze::Navigator>(navigator)] {
        if (navigator && services.makePage)
            navigator->pushPageRoute(services.makePage(MenuPage::ProviderStats, providerName),
                                     routeName(MenuPage::ProviderStats));
    };
    // The options run later than this function, so they carry copies of the services and the name.
    // The filter option keeps a reference to the globals instead, which therefore have to outlive
    // the dialog.
    std::vector<widgets::DialogOption> options{
        {QStringLiteral("Edit Provider"), menuIconSymbol(QStringLiteral("edit")),
         later([services, providerName] { editProvider(services, providerName); })},
        {QStringLiteral("Filter Categories / Channels"), menuIconSymbol(QStringLiteral("filter_list")),
         later([&globals = services.globals, providerName, navigator = QPointer<glaze::Navigator>(navigator)] {
             if (navigator)
                 navigator->pushPageRoute(new FilterDialog(globals, providerName), QStringLiteral("FilterDialog"));
         })},
        {QStringLiteral("Provider Stats"), menuIconSymbol(QStringLiteral("bar_chart")), later(pushStatsPage)},
    };
    widgets::showOptionDialog(*navigator, providerName, std::move(options), QStringLiteral("Close"),
                              QStringLiteral("SourceDialog"), maxSize);
}

void MainMenuActions::editProvider(const MenuServices& services, const QString& providerName)
{
    // Looked up by name at the moment of editing, since the provider may have been removed while
    // the dialog was open.
    const Provider* provider = services.globals.pds.find(providerName);
    if (!provider) {
        toast(services, QStringLiteral("Provider not found: ") + providerName, kShortToastMs);
        return;
    }
    if (services.editProvider)
        services.editProvider(appContext(services), provider->details);
}

// Unlike clearGuideCache(), this also empties the guide in memory, so the old programmes are gone
// before the new ones load. As in the other procedures, the services come by value: the
// coroutine's frame keeps them alive across each await.
QCoro::Task<> MainMenuActions::refreshGuide(MenuServices services)
{
    co_await awaitIfSet(services.clearEpgCache);
    services.globals.p.epgChans.clear();
    services.globals.p.epgProgs.clear();
    toast(services, QStringLiteral("Refreshing Guide Data..."), kLongToastMs);
    callIfSet(services.loadEpgInBackground);
    // Comes after the load has been started, so the 10 s delay runs while the guide is loading.
    co_await restartCoverageCheck(services);
}

// Clears the stored guide only. The channels and programmes in memory are not emptied here while
// the reload runs.
QCoro::Task<> MainMenuActions::clearGuideCache(MenuServices services)
{
    co_await awaitIfSet(services.clearEpgCache);
    toast(services, QStringLiteral("EPG Cache Cleared. Reloading guide data..."), kShortToastMs);
    callIfSet(services.loadEpgInBackground);
    co_await restartCoverageCheck(services);
}

QCoro::Task<> MainMenuActions::clearImageCache(MenuServices services)
{
    co_await awaitIfSet(services.emptyImageCache);
    toast(services, QStringLiteral("Image Cache Cleared."), kShortToastMs);
}

QCoro::Task<> MainMenuActions::clearCaches(MenuServices services)
{
    // The caches are emptied before the reload starts; in the other order, freshly loaded data
    // could be cleared again or old entries read back.
    co_await emptyFileCaches(services);
    toast(services, QStringLiteral("All caches cleared. Reloading providers and guide..."), kShortToastMs);
    clearCatalogue(services.globals);
    reloadEverything(services);
    co_await restartCoverageCheck(services);
}

QCoro::Task<> MainMenuActions::forceRedownload(MenuServices services)
{
    // Shown before the first await, so the user gets an answer at once even if emptying the caches
    // takes a while. The steps between the two toasts are those of clearCaches().
    toast(services, QStringLiteral("Force refreshing all data..."), kLongToastMs);
    co_await emptyFileCaches(services);
    clearCatalogue(services.globals);
    reloadEverything(services);
    co_await restartCoverageCheck(services);
    toast(services, QStringLiteral("Cache refresh completed!"), kShortToastMs);
}

QCoro::Task<> MainMenuActions::deleteCacheFiles(MenuServices services)
{
    // The try block spans every step, so a failure anywhere is logged and shown here instead of
    // reaching whoever started the task. If a step before clearCatalogue() throws, the lists in
    // memory stay filled and no reload is started.
    try {
        toast(services, QStringLiteral("Clearing all cache files..."), kShortToastMs);
        co_await emptyFileCaches(services);
        const glaze::StandardDirectories directories;
        // Runs after the caches have been emptied through their own callbacks. The temporary and
        // cache directories go in as a list, the cache folder under application support as a
        // separate argument.
        CacheFilesCleanup::run({directories.temporary(), directories.cache()},
                               directories.applicationSupport() + QStringLiteral("/cache"), services.logger);
        clearCatalogue(services.globals);
        toast(services, QStringLiteral("All cache files cleared! Restarting data load..."), 4000);
        reloadEverything(services);
        co_await restartCoverageCheck(services);
    } catch (...) {
        // The exception is turned into text inside the handler, because std::current_exception()
        // gives nothing once the handler has been left.
        const QString error = glaze::describeException(std::current_exception());
        services.logger.logE(QStringLiteral("Error clearing cache files: ") + error);
        toast(services, QStringLiteral("Error clearing cache files: ") + error, kLongToastMs);
    }
}

void MainMenuActions::confirmCacheFiles() const
{
    QWidget* context = reachableAppContext(_services);
    if (!context)
        return;
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures live in the lambda object, a temporary that is
    // destroyed at the end of this statement, while the question is still open.
    start([](MenuServices services, QWidget* over) -> QCoro::Task<> {
        const bool confirmed = co_await confirmWithDangerButton(
            over, QStringLiteral("Clear All Cache Files"),
            QStringLiteral("This will physically delete all cache files from disk and clear in-memory caches. This "
                           "cannot be undone.\n\nUse this if you suspect cache corruption or want to force a "
                           "complete refresh."),
            QStringLiteral("Clear All Files"));
        // The services are not used again here, so they can be moved on into the next coroutine.
        if (confirmed)
            co_await deleteCacheFiles(std::move(services));
    }(_services, context));
}

void MainMenuActions::confirmReset() const
{
    // Uses the plain lookup, so without a window nothing happens and no toast is shown, unlike the
    // other two confirmations.
    QWidget* context = appContext(_services);
    if (!context)
        return;
    start([](MenuServices services, QWidget* over) -> QCoro::Task<> {
        const bool confirmed = co_await confirmWithDangerButton(
            over, QStringLiteral("Confirm Reset"),
            QStringLiteral("Are you sure you want to reset the app?\nAll providers and settings will be deleted. This "
                           "cannot be undone."),
            QStringLiteral("Yes, Reset"));
        // Dismissing or declining ends the coroutine before anything is reset.
        if (!confirmed)
            co_return;
        callIfSet(services.resetApp);
        toast(services, QStringLiteral("App Resetting..."), kShortToastMs);
    }(_services, context));
}

void MainMenuActions::confirmExit() const
{
    QWidget* context = reachableAppContext(_services);
    if (!context)
        return;
    // Built like the other confirmations, with parameters instead of captures, so the exit
    // callback is still there when the answer arrives.
    start([](MenuServices services, QWidget* over) -> QCoro::Task<> {
        const bool confirmed = co_await confirmWithDangerButton(
            over, QStringLiteral("Exit App"), QStringLiteral("Are you sure you want to exit the app?"),
            QStringLiteral("Exit"));
        if (confirmed)
            callIfSet(services.performAppExit);
    }(_services, context));
}

}  // namespace korvid::menu
