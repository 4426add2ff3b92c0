/*
 * Provides the search screen's data sources and actions, and the caches behind them. The caches
 * are created apart from the screen and listen to the catalogue and guide updates, and each screen
 * then gets a pointer to the app's shared set. Videos, detail pages and Plex items open through
 * the same window functions that the guide and the Plex screens use. The caches must outlive the
 * screens that point to them.
 */
#include "app/shell/wiring/search_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/memory_monitor.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/playback/video_control.h"
#include "app/search/search_list.h"
#include "app/search/search_window_caches.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/shell/wiring/details_wiring.h"
#include "app/shell/wiring/plex_ui_wiring.h"

#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"

namespace korvid::shell {

std::unique_ptr<search::SearchWindowCaches> searchWindowCaches(App& app)
{
    auto caches = std::make_unique<search::SearchWindowCaches>(app.clock(), MemoryMonitor::process(), &app.logger());
    // The listeners need the address of the caches themselves. Returning the unique_ptr moves only
    // the ownership, so this pointer stays right for as long as the new owner keeps the object.
    search::SearchWindowCaches* target = caches.get();
    CatalogueUpdates& updates = app.catalogue().updates;
    // The argument of the update is ignored: a change to categories, channels or VOD, whichever
    // source it came from, gives the same general notice.
    const auto catalogueChanged = [target](const QString&) {
        target->notifyCatalogueChanged();
    };
    updates.onCategoryUpdate().listen(target, catalogueChanged);
    updates.onChannelUpdate().listen(target, catalogueChanged);
    updates.onVodUpdate().listen(target, catalogueChanged);
    app.onEpgUpdate().listen(target, [target](const QString&) { target->notifyGuideChanged(); });
    return caches;
}

search::SearchScreenServices searchScreenServices(App& app, MyHomePage& home)
{
    search::SearchScreenServices services;
    services.globals = &app.globals();
    services.caches = &app.searchCaches();
    // This must stay a reference. The lambdas capture it by reference and so reach the app's own
    // cache; with a local copy they would dangle as soon as this function returned.
    const EpgCache& guide = app.epg().cache;
    services.guide.currentProgram = [&guide](const QString& epgChannelId) {
        return guide.getCurrentProgram(epgChannelId);
    };
    services.guide.sortedPrograms = [&guide](const QString& epgChannelId, qint64 from, qint64 to) {
        return guide.getSortedPrograms(epgChannelId, from, to);
    };
    services.launchVideo = [&app](const ExtendedChannelInfo& launch) {
        // The three values go in through one arg call, which fills the places in a single pass, so
        // a channel name that itself contains a mark such as %1 is logged as it stands.
        app.logger().logI(QStringLiteral("Search: launchVideo source=%1 category=%2 channel=%3")
                              .arg(launch.providerName, launch.categoryId, launch.channel.name));
        app.startInMainScope(playback::launchVideo(app.playback(), launch));
    };
    services.openStreamDetails = [&app, &home](const QString& source, const XStream& movie) {
        openBrowsePage(app, home, browse::MoviePage{source, movie});
    };
    services.openSeriesDetails = [&app, &home](const QString& source, const XSeriesInfo& series) {
        openBrowsePage(app, home, browse::SeriesPage{source, series});
    };
    services.closeEndDrawer = [&home] {
        // Both close callbacks end in the same drawers().close(), so each first checks that its
        // own side is open.
        if (home.isEndDrawerOpen())
            home.drawers().close();
    };
    services.closeLeftDrawer = [&home] {
        if (home.isLeftDrawerOpen())
            home.drawers().close();
    };
    services.plex.registry = &app.plexRegistry();
    services.plex.bootstrap = [&app](const plex::PlexIdentity& identity) {
        return bootstrapPlexService(app, identity);
    };
    services.playPlex = [&app](plex::PlexItem item, plex::PlexPlayPlan plan, QString providerName,
                               std::optional<qint64> startMs, std::optional<QString> categoryName,
                               std::shared_ptr<plex::PlexService> service) {
        return app.plexVod().play(std::move(item), std::move(plan), std::move(providerName), startMs,
                                  std::move(categoryName), std::move(service));
    };
    return services;
}

search::SearchList* newSearchList(App& app, MyHomePage& home)
{
    // The screen is created without a parent, so the caller has to hand it to an owner, as the
    // guide's search action does with setEndDrawerWidget.
    return new search::SearchList(searchScreenServices(app, home));
}

}  // namespace korvid::shell
