#pragma once

#include "app/menu/menu_item_data.h"
#include "app/widgets/focusable_dialog_option.h"

#include <QWidget>

namespace korvid::menu {

// One focusable row of the main menu: icon, title lines (bold while focused) and, on a source row, its status
// line in light grey. A key-down of Select, Return or Enter runs the row's action once (held keys repeat nothing);
// a click runs it too. Arrows are left to the window's focus traversal. GUI thread only.
class MenuRow : public widgets::FocusableDialogOption {
    Q_OBJECT
public:
    explicit MenuRow(MenuItemData item, QWidget* parent = nullptr);

    [[nodiscard]] const MenuItemData& item() const { return _item; }
    [[nodiscard]] const QString& status() const { return _status; }
    void setStatus(const QString& status);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MenuItemData _item;
    QString _status;
};

// A row that is not focusable: a section header (bold light grey text) or a divider line.
class MenuLabelRow : public QWidget {
    Q_OBJECT
public:
    explicit MenuLabelRow(const MenuItemData& item, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    bool _divider;
};

}  // namespace korvid::menu
