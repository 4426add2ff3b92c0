/*
 * Connects the detail pages, favourites and history dialogs to the window. detailsServices builds
 * the callbacks they use, and the open functions below create a page or dialog with a fresh set of
 * them and push it on the main screen's navigator. Detail replies go through detailReplyFile,
 * which holds the window's scope for the length of its fetch. Most launches are started as tasks
 * in the main scope. The main screen is looked up when needed, and an action that finds none does
 * nothing.
 */
#include "app/shell/wiring/details_wiring.h"

#include "app/caches/http_cache.h"
#include "app/details/favorites.h"
#include "app/details/live_tv_history_dialog.h"
#include "app/details/series_details.h"
#include "app/details/stream_details.h"
#include "app/details/watch_history_dialog.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/playback/timeshift.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/sources/xstream_utils.h"
#include "app/foundation/util/scoped_network.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"

#include <QPointer>

#include <type_traits>

namespace korvid::shell {

namespace {

// A history card's channel; one that is not found has said so in a toast.
QCoro::Task<> launchHistoryChannel(App& app, QString providerName, XChannel channel)
{
    // Awaiting here discards any result and leaves a plain Task<> for startInMainScope. The name
    // and channel are taken by value, so the coroutine owns them while it is suspended, whatever
    // becomes of the caller's references.
    co_await playback::launchVideoChan(app.playback(), std::move(providerName), std::move(channel));
}

}  // namespace

// A coroutine that owns its scope, source and id by value, since it may be suspended after the
// caller's arguments are gone. Only globals is a reference. The scope must not be null, because
// its clock is read before the first wait.
QCoro::Task<QString> detailReplyFile(Globals& globals, std::shared_ptr<const glaze::Scope> scope, Reply reply,
                                     ProviderDetails source, QString id)
{
    // The network, cache, headers and fetch context live in the coroutine frame, so they last
    // across the wait. Each is declared before the one built from it, and destruction runs in
    // reverse, so none goes before its user.
    ScopedNetwork network(scope);
    simple_http_cache::HttpCache http(globals.logger(), scope->clock(), network);
    http.setScope(scope);
    HttpHeaders headers;
    // Copies the defaults for this request, so a later change to them does not affect a fetch
    // under way.
    for (const auto& [name, value] : globals.defaultHeaders)
        headers.insert(name, value);
    XtreamFetchContext fetch{globals.logger(), http, headers};
    // One co_await per statement: GCC 12 frees the result of a co_await inside a conditional expression before it
    // is copied out, which corrupts the heap.
    if (reply == Reply::VodInfo) {
        const simple_http_cache::CachedFileInfo file = co_await XStreamUtils::getVodInfoFile(fetch, source, id);
        co_return file.path;
    }
    const simple_http_cache::CachedFileInfo file = co_await XStreamUtils::getSeriesInfoFile(fetch, source, id);
    co_return file.path;
}

details::DetailsServices detailsServices(App& app)
{
    Globals& globals = app.globals();
    details::DetailsServices services{globals, app.clock()};
    // The closure holds a share of the scope, not just a reference, so the scope object still
    // exists when a page asks for a reply late. The two reply callbacks differ only in the Reply
    // they pass.
    services.vodInfoFile = [&globals, scope = app.scope()](ProviderDetails source, QString id) {
        return detailReplyFile(globals, scope, Reply::VodInfo, std::move(source), std::move(id));
    };
    services.seriesInfoFile = [&globals, scope = app.scope()](ProviderDetails source, QString id) {
        return detailReplyFile(globals, scope, Reply::SeriesInfo, std::move(source), std::move(id));
    };
    services.launchStream = [&app](const StreamLaunch& launch) {
        app.startInMainScope(playback::launchVideoStream(app.playback(), launch));
    };
    services.playInPlace = [&app](const StreamLaunch& launch) {
        app.startInMainScope(playback::launchExternalVlc(app.playback(), launch));
    };
    services.launchChannel = [&app](const QString& providerName, const XChannel& channel) {
        app.startInMainScope(launchHistoryChannel(app, providerName, channel));
    };
    // An empty string means that the guide cache has no current programme for the channel.
    services.programmeTitle = [&app](const XChannel& channel) {
        const std::optional<EpgProg> programme = app.epg().cache.getCurrentProgram(channel.epgChannelId);
        return programme ? programme->title : QString();
    };
    // Unlike the launches above, this one is not started here: what launchArchive returns goes
    // back to the page.
    services.launchArchive = [&app](ExtendedChannelInfo launch, qint64 channelRow, qint64 targetMs) {
        return playback::launchArchive(app.playback(), std::move(launch), channelRow, targetMs);
    };
    services.scope = app.scope();
    // The favourites list belongs to the main screen, so without one there is nothing to rebuild.
    services.favoritesChanged = [&app] {
        if (MyHomePage* home = app.homePage())
            home->channelLists().rebuildFavoritesList(app.globals());
    };
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    return services;
}

void openFavorites(App& app)
{
    if (MyHomePage* home = app.homePage())
        home->navigator().pushPageRoute(new details::Favorites(detailsServices(app)), QStringLiteral("/favorites"));
}

// Shows the dialog and runs onClosed when it reports that it is closing. Without a main screen
// nothing opens and onClosed is never called, so a caller must not depend on it for cleanup.
void openProgrammeHistory(App& app, const XChannel& channel, const QString& providerName,
                          std::function<void()> onClosed)
{
    MyHomePage* home = app.homePage();
    if (!home)
        return;
    glaze::Navigator& navigator = home->navigator();
    // The dialog needs its close callback before its route exists. The callback therefore shares
    // this cell, which is filled once the push returns the route.
    auto route = std::make_shared<QPointer<glaze::Route>>();
    auto* dialog = new details::LiveTVHistoryDialog(detailsServices(app), channel, providerName,
                                                    [&navigator, route, onClosed = std::move(onClosed)] {
                                                        // The cell is null until the push has returned, and
                                                        // again once the route has been destroyed; the
                                                        // removal is then skipped. The route is removed
                                                        // before onClosed runs, so the caller's code finds
                                                        // the dialog's route already taken off.
                                                        if (*route)
                                                            navigator.removeRoute(*route);
                                                        if (onClosed)
                                                            onClosed();
                                                    });
    *route = navigator.pushDialogRoute(dialog);
}

void openBrowsePage(App& app, MyHomePage& home, const browse::BrowsePage& page)
{
    // std::visit needs the same return type for every alternative, hence the explicit QWidget*:
    // the branches create different classes.
    QWidget* shownPage = std::visit(
        [&app](const auto& shown) -> QWidget* {
            using Shown = std::decay_t<decltype(shown)>;
            // Only the branch for the actual type is compiled in each instantiation. The last
            // branch takes whatever is neither a movie nor a series, so a new kind of page would
            // open the watch history until it gets a branch of its own.
            if constexpr (std::is_same_v<Shown, browse::MoviePage>)
                return new details::StreamDetails(detailsServices(app), shown.movie, shown.providerName);
            else if constexpr (std::is_same_v<Shown, browse::SeriesPage>)
                return new details::SeriesDetails(detailsServices(app), shown.series, shown.providerName);
            else
                return new details::WatchHistoryDialog(detailsServices(app));
        },
        page);
    home.navigator().pushPageRoute(shownPage, browse::routeName(page));
}

}  // namespace korvid::shell
