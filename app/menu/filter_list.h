#pragma once

#include "glaze/ui/theme.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace korvid::menu {

// What one row of the filter screens shows: a state badge, the name, an optional second line and, on category
// rows, a chevron to the channel page.
struct FilterRow {
    enum class Badge { Visible, Hidden, PartlyFiltered };
    Badge badge = Badge::Visible;
    QString name;
    QString detail;
    bool chevron = false;
};

// The badge colours from the theme: the accent, the inactive grey and the warning orange.
QColor badgeColour(FilterRow::Badge badge, const glaze::Theme::Colours& colours);

// The rows of a filter list as a flat model: a count and a function giving a row on demand, so a category of ten
// thousand channels costs no widget or copy per row. The selected row is drawn highlighted while the list has the
// focus. GUI thread only.
class FilterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using RowSource = std::function<FilterRow(int row)>;

    explicit FilterListModel(QObject* parent = nullptr);

    void reset(int count, RowSource source);
    // Repaints every row (their states changed) without a reset, so the view keeps its place.
    void refresh();
    void setSelected(int row);
    void setActive(bool active);

    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] bool active() const { return _active; }
    [[nodiscard]] FilterRow row(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void repaint(int row);

    int _count = 0;
    RowSource _source;
    int _selected = 0;
    bool _active = false;
};

// A filter list: uniform rows painted from the model, the selected one kept in the middle of the view. Keys go
// to onKey first (true: consumed), the others up to the screen. GUI thread only.
class FilterListView : public QListView {
    Q_OBJECT
public:
    FilterListView(int rowHeight, QWidget* parent = nullptr);

    [[nodiscard]] FilterListModel& rows() { return _model; }
    // Selects row (when it exists) and scrolls it to the middle.
    void select(int row);

    std::function<bool(QKeyEvent* event)> onKey;
    // A click on a row (the row's index).
    std::function<void(int row)> onClicked;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FilterListModel _model;
};

}  // namespace korvid::menu
