#pragma once

#include <QString>

#include <functional>

namespace korvid::menu {

// One row of the main menu. The title "-" makes the row a divider; a header is plain text with no action.
struct MenuItemData {
    QString title;
    QString icon;  // a Material icon's glyph name; empty for none
    std::function<void()> onTap;
    bool autofocus = false;
    bool isHeader = false;
    // The source a source row stands for; empty on every other row. Rows keep it so that a source named like a
    // fixed row ("About") never turns into that row or loses its own.
    QString providerName;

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
