#pragma once

#include <QString>

#include <functional>

namespace korvid::menu {

// What a row of the main menu is: a label (header or divider), a source, a linked Plex server or one of the fixed
// rows. Actions and placement go by it, never by the title a user sees.
enum class MenuRowId {
    Label,
    Source,
    PlexServer,
    ManageProviders,
    AddProvider,
    AppSettings,
    RemoteProvision,
    RefreshGuide,
    ClearGuideCache,
    ClearImageCache,
    ClearAllCaches,
    ClearAllCacheFiles,
    ForceRedownload,
    CheckForUpdates,
    Acknowledgments,
    About,
    ResetApp,
    DebugCache,
    EpgCoverageDebug,
    DebugLog,
    ExitApp,
};

// One row of the main menu. The title "-" makes the row a divider; a header is plain text with no action.
struct MenuItemData {
    MenuRowId id = MenuRowId::Label;
    QString title;
    QString icon;  // a Material icon's glyph name; empty for none
    std::function<void()> onTap;
    bool autofocus = false;
    bool isHeader = false;
    QString providerName;  // the source a source row stands for; empty on every other row

    [[nodiscard]] bool isDivider() const { return title == u"-"; }

    static MenuItemData header(QString text)
    {
        MenuItemData row;
        row.title = std::move(text);
        row.isHeader = true;
        return row;
    }
    static MenuItemData divider()
    {
        MenuItemData row;
        row.title = QStringLiteral("-");
        return row;
    }
};

}  // namespace korvid::menu
