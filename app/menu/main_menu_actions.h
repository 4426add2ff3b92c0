#pragma once

#include "app/menu/menu_item_data.h"
#include "app/menu/menu_services.h"

#include <QCoroTask>

#include <functional>

namespace korvid::menu {

// What the main menu's rows do. Each action closes the drawer first (except "Check for Updates" while an update
// runs); the longer procedures then go on with the window's services, independent of the drawer, which the main
// screen may replace meanwhile. GUI thread only.
class MainMenuActions {
public:
    static constexpr int kSourceDialogDelayMs = 100;
    static constexpr int kCoverageCheckDelayMs = 10'000;
    static constexpr int kShortToastMs = 3000;
    static constexpr int kLongToastMs = 5000;

    MainMenuActions(MenuServices services, std::function<void()> closeDrawer);

    // The action of a row by its id; empty for labels, the "Manage Providers" header and Plex servers.
    [[nodiscard]] std::function<void()> actionFor(const MenuItemData& row) const;
    // The action of a source row: the source's dialog 100 ms after the drawer closed.
    void openSource(const QString& providerName) const;
    // The action of a linked Plex server's row: its collections dialog 100 ms after the drawer closed.
    void openPlexServer(const plex::PlexProviderEntry& entry) const;

    // The source's dialog: "Edit Provider", "Filter Categories / Channels", "Provider Stats" and "Close".
    static void showSourceDialog(const MenuServices& services, const QString& providerName);
    static void editProvider(const MenuServices& services, const QString& providerName);

    // The maintenance procedures, for the rows and for tests.
    static QCoro::Task<> refreshGuide(MenuServices services);
    static QCoro::Task<> clearGuideCache(MenuServices services);
    static QCoro::Task<> clearImageCache(MenuServices services);
    static QCoro::Task<> clearCaches(MenuServices services);
    static QCoro::Task<> forceRedownload(MenuServices services);
    static QCoro::Task<> deleteCacheFiles(MenuServices services);

private:
    void closeDrawer() const;
    void start(QCoro::Task<> task) const;
    void pushPage(MenuPage page) const;
    void confirmCacheFiles() const;
    void confirmReset() const;
    void confirmExit() const;

    MenuServices _services;
    std::function<void()> _closeDrawer;
};

}  // namespace korvid::menu
