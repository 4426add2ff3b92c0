#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

class QMenu;
class QWidget;

namespace korvid::host {

class AppDelegate;

// One item of the six menus. There is no global menu bar on the desktops we run on: every window carries the
// items as actions with their keys (Command is Ctrl, Control is Meta), and the title bar's icon opens them as
// one pop-up.
struct MenuItem {
    // The top-level menu, with "/" before a submenu ("Edit/Find").
    QString menu;
    // Empty for a separator.
    QString title;
    void (AppDelegate::*action)() = nullptr;
    QKeySequence key;
    // False where the key is only shown: the Edit keys belong to the focused text field, a key that two items
    // share acts once (through the first), and the bare Left Arrow would take Left from every list.
    bool keyActs = true;
};

// The top-level menus in order: "Korvid" (the application menu), "File", "Edit", "View", "Window", "Help".
[[nodiscard]] const std::vector<QString>& menuBarTitles();
// Every item in menu order.
[[nodiscard]] const std::vector<MenuItem>& menuBarItems();

// Builds the menus for window: the items' actions (with their acting keys) are added to the window and call
// delegate; answers the pop-up holding the six menus, owned by the window.
QMenu* installMenuBar(AppDelegate& delegate, QWidget* window);

}  // namespace korvid::host
