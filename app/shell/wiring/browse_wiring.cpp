/*
 * Fills the browser's service table with closures over the window's App and main screen, so that
 * browsing reaches playback, the guide cache, drawers and pages through one struct. Video launches
 * and Plex sections are tasks handed to startInMainScope, while lookups and drawer actions are
 * plain calls. The update streams are passed as pointers and the closures hold references, so the
 * App and the main screen must outlive every use of the returned services.
 */
#include "app/shell/wiring/browse_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/plex_ui/plex_section_opening.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/shell/wiring/details_wiring.h"
#include "app/shell/wiring/plex_ui_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"

namespace korvid::shell {

browse::BrowseServices browseServices(App& app, MyHomePage& home)
{
    browse::BrowseServices services;
    services.currentProgram = [&app](const QString& epgChannelId) {
        return app.epg().cache.getCurrentProgram(epgChannelId);
    };
    services.launchVideo = [&app](const ExtendedChannelInfo& launch) {
        app.logger().logI(QStringLiteral("ListLevels: launchVideo source=%1 category=%2 channel=%3")
                              .arg(launch.providerName, launch.categoryId, launch.channel.name));
        // The callback returns nothing, so the browser does not learn here how the launch ended.
        app.startInMainScope(playback::launchVideo(app.playback(), launch));
    };
    services.closeDrawer = [&home] {
        home.drawers().close();
    };
    services.openSearch = [&app, &home] {
        // Each opening builds a new search list and makes it the end drawer's content.
        home.setEndDrawerWidget(newSearchList(app, home));
    };
    services.openMainMenu = [&home] {
        home.handleRightArrow();
    };
    services.openPage = [&app, &home](const browse::BrowsePage& page) {
        openBrowsePage(app, home, page);
    };
    services.plexRegistry = &app.plexRegistry();
    services.openPlexGrid = [&app, &home](const browse::PlexGridOpening& opening) {
        // The six values are matched by position, not by name, so their order must stay that of
        // the Plex opening type.
        app.startInMainScope(plex_ui::openPlexSection(home.navigator().view(), plexUiServices(app),
                                                      {opening.serverId, opening.sectionKey, opening.sectionTitle,
                                                       opening.displayName, opening.sortKey, opening.sortTitle}));
    };
    services.openPlexLiveTv = [&app, &home](const QString& serverId, const QString& displayName) {
        openPlexLiveTvPage(app, home.navigator(), serverId, displayName);
    };
    // These are addresses of the window's own streams, so the browser listens to the same objects
    // that the rest of the window does.
    services.channelUpdates = &app.catalogue().updates.onChannelUpdate();
    services.categoryUpdates = &app.catalogue().updates.onCategoryUpdate();
    services.loadProgress = &app.catalogue().updates.onLoadProgress();
    // Asked at each call, so the answer is the source's loading state at that moment, not the one
    // when the services were built.
    services.catalogueLoading = [&app](const QString& source) {
        return app.catalogue().updates.isLoadingSource(source);
    };
    services.loadEnds = &app.catalogue().updates.onLoadEnd();
    services.epgUpdates = &app.onEpgUpdate();
    return services;
}

}  // namespace korvid::shell
