/*
 * Gives a menu page the fixed name of its route, with a plain switch and no state.
 */
#include "app/menu/menu_page.h"

namespace korvid::menu {

QString routeName(MenuPage page)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a page added without a name.
    switch (page) {
        case MenuPage::WebAccess:
            return QStringLiteral("WebServerDialog");
        case MenuPage::AppSettings:
            return QStringLiteral("AppSettings");
        case MenuPage::Acknowledgements:
            return QStringLiteral("AcknowledgementsPage");
        case MenuPage::DebugCache:
            return QStringLiteral("DebugCachePage");
        case MenuPage::EpgCoverageDebug:
            return QStringLiteral("EpgCoverageDebugPage");
        case MenuPage::DebugLog:
            return QStringLiteral("DebugLogViewer");
        case MenuPage::OtaUpdate:
            return QStringLiteral("OtaUpdateDialog");
        case MenuPage::ProviderStats:
            return QStringLiteral("ProviderStatsPage");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace korvid::menu
