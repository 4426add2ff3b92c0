#pragma once

#include "app/menu/menu_item_data.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/menu/main_menu_actions.h"
#include "app/menu/menu_services.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace korvid::menu {

class MenuRow;

// The main menu in the main screen's end drawer: the sources with their counts and live status, the linked Plex
// servers and the app's commands. The rows are made when the drawer first shows and when the Plex servers change;
// loading, category, channel and guide events refresh the status lines, at most once per event-loop turn. A new
// one is made at every opening. GUI thread only.
class RightDrawerView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthFraction = 0.4;

    explicit RightDrawerView(MenuServices services, QWidget* parent = nullptr);
    ~RightDrawerView() override;

    [[nodiscard]] const std::vector<MenuItemData>& menuItems() const { return _menuItems; }
    // The focusable rows in order.
    [[nodiscard]] QList<MenuRow*> rows() const;
    // How many times the status lines were recomputed.
    [[nodiscard]] int rebuildCount() const { return _rebuilds; }

    // The rows as shown: the base rows with their actions, the Plex servers and "Web Provision".
    [[nodiscard]] std::vector<MenuItemData> generateMenuItems() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    // Back closes the drawer.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void regenerate();
    void scheduleRebuild();
    void rebuild();
    void onLoadProgress(const LoadProgress& progress);
    [[nodiscard]] std::optional<LoadProgress> progressOf(const QString& providerName) const;

    MenuServices _services;
    std::unique_ptr<MainMenuActions> _actions;
    QScrollArea* _scroll = nullptr;
    QPointer<QWidget> _list;
    std::vector<MenuItemData> _menuItems;
    QHash<QString, LoadProgress> _progressByProvider;
    std::optional<LoadProgress> _overallProgress;
    std::vector<int> _streamSubscriptions;  // progress, categories, channels, guide
    int _plexListener = 0;
    bool _generated = false;
    bool _rebuildPending = false;
    int _rebuilds = 0;
};

}  // namespace korvid::menu
