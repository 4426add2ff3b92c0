/*
 * Builds a window's pop-up menus from one static table of items. The table's order is the order on
 * screen, and a submenu comes into being at its first item. Each call of the installer makes a new
 * set of menus and actions for its window from the shared table. A triggered action calls its
 * member function on the one delegate passed in, so the actions hold no state of their own.
 */
#include "host/menu_bar.h"

#include "host/app_delegate.h"

#include <QAction>
#include <QMenu>

#include <map>

namespace korvid::host {

namespace {

using D = AppDelegate;

// Without a key the sequence stays empty, and keyActs then has no effect: the action is added to
// the window but no key triggers it.
MenuItem item(const char16_t* menu, const char16_t* title, void (AppDelegate::*action)(), const char* key = nullptr,
              bool keyActs = true)
{
    return {QString::fromUtf16(menu), QString::fromUtf16(title), action,
            key ? QKeySequence(QString::fromLatin1(key)) : QKeySequence(), keyActs};
}

// The empty title marks the entry as a separator. The installer moves on to the next entry before
// it connects anything, so the null action is never called.
MenuItem separator(const char16_t* menu)
{
    return {QString::fromUtf16(menu), {}, nullptr, {}, false};
}

}  // namespace

const std::vector<QString>& menuBarTitles()
{
    static const std::vector<QString> titles{QStringLiteral("Korvid"), QStringLiteral("File"),
                                             QStringLiteral("Edit"),   QStringLiteral("View"),
                                             QStringLiteral("Window"), QStringLiteral("Help")};
    return titles;
}

const std::vector<MenuItem>& menuBarItems()
{
    // Two acting shortcuts with the same key in one window are ambiguous to Qt, and neither would
    // trigger. So Ctrl+M acts for Mute/Unmute and is only shown for Minimize, and Ctrl+Meta+F acts
    // for the View entry alone. A new item that reuses a key must pass false too.
    static const std::vector<MenuItem> items{
        item(u"Korvid", u"About Korvid", &D::handleAbout),
        separator(u"Korvid"),
        item(u"Korvid", u"Preferences...", &D::handleKorvidSettings, "Ctrl+,"),
        item(u"Korvid", u"Check for Updates...", &D::handleCheckForUpdates),
        item(u"Korvid", u"Menus", &D::handleMenus, "Left", false),
        separator(u"Korvid"),
        item(u"Korvid", u"Hide Korvid", &D::hideApplication, "Ctrl+H"),
        separator(u"Korvid"),
        item(u"Korvid", u"Quit Korvid", &D::terminate, "Ctrl+Q"),
        item(u"File", u"New Window", &D::handleNewWindow, "Ctrl+N"),
        item(u"File", u"Close Window", &D::closeWindow, "Ctrl+W"),
        separator(u"File"),
        item(u"File", u"Clear Cache", &D::handleClearCache),
        item(u"Edit", u"Undo", &D::undo, "Ctrl+Z", false),
        item(u"Edit", u"Redo", &D::redo, "Ctrl+Shift+Z", false),
        separator(u"Edit"),
        item(u"Edit", u"Cut", &D::cut, "Ctrl+X", false),
        item(u"Edit", u"Copy", &D::copy, "Ctrl+C", false),
        item(u"Edit", u"Paste", &D::paste, "Ctrl+V", false),
        item(u"Edit", u"Select All", &D::selectAll, "Ctrl+A", false),
        item(u"Edit/Find", u"Find...", &D::handleSearch, "Ctrl+F"),
        item(u"View", u"Enter Full Screen", &D::toggleFullScreen, "Ctrl+Meta+F"),
        separator(u"View"),
        item(u"View", u"Volume Up", &D::handleVolumeUp, "Ctrl+Up"),
        item(u"View", u"Volume Down", &D::handleVolumeDown, "Ctrl+Down"),
        item(u"View", u"Mute/Unmute", &D::handleMute, "Ctrl+M"),
        separator(u"View"),
        item(u"View", u"Search...", &D::handleSearch),
        item(u"Window", u"Minimize", &D::minimizeWindow, "Ctrl+M", false),
        item(u"Window", u"Zoom", &D::zoomWindow),
        item(u"Window", u"Fill Screen", &D::fillWindow),
        item(u"Window", u"Center Window", &D::centerWindow),
        separator(u"Window"),
        item(u"Window", u"Tile Window to Left of Screen", &D::tileWindowLeft),
        item(u"Window", u"Tile Window to Right of Screen", &D::tileWindowRight),
        item(u"Window", u"Enter Full Screen", &D::toggleFullScreen, "Ctrl+Meta+F", false),
        separator(u"Window"),
        item(u"Window", u"Cycle Through Windows", &D::cycleThroughWindows, "Ctrl+`"),
        item(u"Window", u"Bring All to Front", &D::arrangeInFront),
        item(u"Help", u"Korvid Support", &D::handleSupport, "Ctrl+?"),
        item(u"Help", u"Acknowledgements", &D::handleAcknowledgements),
    };
    return items;
}

QMenu* installMenuBar(AppDelegate& delegate, QWidget* window)
{
    auto* popup = new QMenu(window);
    popup->setObjectName(QStringLiteral("MenuBar"));
    // Keyed by the full menu path. The top-level menus are added first, in title order, so the
    // map's alphabetical order never reaches the screen.
    std::map<QString, QMenu*> menus;
    for (const QString& title : menuBarTitles())
        menus[title] = popup->addMenu(title);
    for (const MenuItem& entry : menuBarItems()) {
        // A reference into the map: an unseen path inserts null here, and the assignment below
        // fills that slot for later items. "Edit/Find" splits into the parent "Edit", which must
        // already exist, and the submenu title "Find". Map references stay valid across inserts.
        QMenu*& menu = menus[entry.menu];
        if (!menu) {
            const QString parent = entry.menu.section(QLatin1Char('/'), 0, 0);
            menu = menus.at(parent)->addMenu(entry.menu.section(QLatin1Char('/'), 1));
        }
        if (entry.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        if (entry.keyActs) {
            action->setShortcut(entry.key);
            action->setShortcutContext(Qt::WindowShortcut);
            // The shortcut must work while the pop-up is closed, so the action also belongs to the
            // window and not just to its menu.
            window->addAction(action);
        } else if (!entry.key.isEmpty()) {
            // Shown beside the title as a hint; the key itself goes where the item's note says.
            action->setText(entry.title + QLatin1Char('\t') + entry.key.toString(QKeySequence::NativeText));
        }
        // The delegate is the connection's context object, so the connection ends with it. The
        // member pointer is copied into the lambda.
        QObject::connect(action, &QAction::triggered, &delegate,
                         [&delegate, slot = entry.action] { (delegate.*slot)(); });
    }
    return popup;
}

}  // namespace korvid::host
