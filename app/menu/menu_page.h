#pragma once

#include <QString>

namespace korvid::menu {

// The pages the main menu has its window build: the rows' pages and a source's statistics.
enum class MenuPage {
    WebAccess,
    AppSettings,
    Acknowledgements,
    DebugCache,
    EpgCoverageDebug,
    DebugLog,
    OtaUpdate,
    ProviderStats,
};

// The name the page's route is pushed under ("WebServerDialog", "AppSettings", ...).
QString routeName(MenuPage page);

}  // namespace korvid::menu
