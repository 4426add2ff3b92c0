/*
 * Draws a flat list of rows and keeps track of the selected one. The view owns the model, which
 * stores a count and a callback instead of rows, and the delegate reads rows and highlight state
 * straight from that model when it paints. Selection and focus therefore live in the model, not in
 * Qt's selection: changing either emits dataChanged, which makes the view paint the affected rows
 * again. Keys and clicks are handed to callbacks, and the view itself never moves the selection in
 * answer to them.
 */
#include "app/menu/filter_list.h"

#include "app/menu/menu_icons.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace korvid::menu {

namespace {

constexpr int kRowGap = 4;
constexpr int kBadgeSize = 32;

// PartlyFiltered leaves the switch for the last return, so there is a result on every path and a
// compiler can still warn about an enumerator without a case.
QString badgeSymbol(FilterRow::Badge badge)
{
    switch (badge) {
        case FilterRow::Badge::Visible:
            return menuIconSymbol(QStringLiteral("visibility"));
        case FilterRow::Badge::Hidden:
            return menuIconSymbol(QStringLiteral("visibility_off"));
        case FilterRow::Badge::PartlyFiltered:
            break;
    }
    return menuIconSymbol(QStringLiteral("remove_red_eye"));
}

class FilterRowDelegate final : public QStyledItemDelegate {
public:
    FilterRowDelegate(const FilterListModel& model, int rowHeight, QObject* parent)
        : QStyledItemDelegate(parent), _model(model), _rowHeight(rowHeight)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), _rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The whole row comes from the model directly, because data() hands out the name alone.
        // The row source runs on every paint of a row, so it has to be quick.
        const FilterRow row = _model.row(index.row());
        const bool highlighted = _model.active() && index.row() == _model.selected();
        const glaze::Theme& theme = glaze::Theme::of(option.widget);
        const glaze::ElementLook& look = theme.look(
            glaze::ThemeElement::FilterRow, highlighted ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
        // Half the gap goes above the box and half below: 2 px each, so neighbouring boxes stand 4
        // px apart.
        const QRect box = option.rect.adjusted(8, kRowGap / 2, -8, -kRowGap / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(look.borderWidth > 0 ? QPen(look.border, look.borderWidth) : QPen(Qt::NoPen));
        painter->setBrush(look.background);
        painter->drawRoundedRect(box, look.radius, look.radius);

        const QRect badge(box.left() + 12, box.center().y() - kBadgeSize / 2, kBadgeSize, kBadgeSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(badgeColour(row.badge, theme.colours()));
        painter->drawEllipse(badge);
        painter->setPen(look.foreground);
        painter->drawText(badge, Qt::AlignCenter, badgeSymbol(row.badge));

        // The text starts 60 px into the box: the badge covers 12 to 44, which leaves 16 px
        // between them. A chevron takes 36 px on the right instead of 12, as its own rectangle
        // begins 32 px before the edge.
        QRect text = box.adjusted(kBadgeSize + 28, 4, row.chevron ? -36 : -12, -4);
        QFont name = option.font;
        name.setBold(look.font.bold());
        painter->setFont(name);
        const QFontMetrics metrics(name);
        if (row.detail.isEmpty()) {
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                              metrics.elidedText(row.name, Qt::ElideRight, text.width()));
        } else {
            // The lower line gets the odd pixel: a height of 41 splits into 20 and 21.
            const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
            const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
            painter->drawText(top, Qt::AlignBottom | Qt::AlignLeft,
                              metrics.elidedText(row.name, Qt::ElideRight, text.width()));
            QFont detail = option.font;
            detail.setPointSizeF(detail.pointSizeF() * 0.85);
            painter->setFont(detail);
            painter->setPen(theme.colours().secondaryText);
            painter->drawText(bottom, Qt::AlignTop | Qt::AlignLeft, row.detail);
        }
        if (row.chevron) {
            painter->setFont(option.font);
            painter->setPen(look.foreground);
            painter->drawText(QRect(box.right() - 32, box.top(), 24, box.height()), Qt::AlignCenter,
                              menuIconSymbol(QStringLiteral("chevron_right")));
        }
        painter->restore();
    }

private:
    // Not owned: the model has to exist for as long as rows are painted.
    const FilterListModel& _model;
    int _rowHeight;
};

}  // namespace

QColor badgeColour(FilterRow::Badge badge, const glaze::Theme::Colours& colours)
{
    switch (badge) {
        case FilterRow::Badge::Visible:
            return colours.accent;
        case FilterRow::Badge::Hidden:
            return colours.inactive;
        case FilterRow::Badge::PartlyFiltered:
            break;
    }
    return colours.warning;
}

FilterListModel::FilterListModel(QObject* parent) : QAbstractListModel(parent) {}

void FilterListModel::reset(int count, RowSource source)
{
    beginResetModel();
    _count = count;
    _source = std::move(source);
    // Keeps the selection inside the new list: row 7 becomes 2 when the count drops to 3. For an
    // empty list the upper bound would be -1, below the lower one, which std::clamp does not
    // allow, so it is raised to 0.
    _selected = std::clamp(_selected, 0, std::max(0, count - 1));
    endResetModel();
}

void FilterListModel::refresh()
{
    // An empty list has no first or last index to report.
    if (_count > 0)
        Q_EMIT dataChanged(index(0), index(_count - 1), {Qt::DisplayRole});
}

void FilterListModel::setSelected(int row)
{
    // The old row is remembered before the overwrite, since both it and the new one need painting:
    // one loses the highlight, the other gains it.
    const int before = _selected;
    _selected = row;
    repaint(before);
    repaint(row);
}

void FilterListModel::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    repaint(_selected);
}

void FilterListModel::repaint(int row)
{
    if (row >= 0 && row < _count)
        Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole});
}

FilterRow FilterListModel::row(int row) const
{
    // A row out of range, or a model without a source, gives a default row with an empty name.
    return row >= 0 && row < _count && _source ? _source(row) : FilterRow{};
}

int FilterListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children; only the invisible root reports the count.
    return parent.isValid() ? 0 : _count;
}

QVariant FilterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return row(index.row()).name;
}

FilterListView::FilterListView(int rowHeight, QWidget* parent) : QListView(parent)
{
    setModel(&_model);
    // The view does not take ownership of a delegate, so it is made a child of the view to be
    // deleted with it.
    setItemDelegate(new FilterRowDelegate(_model, rowHeight, this));
    // Holds because the delegate gives every row the same height; the view then need not measure
    // each one.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // onClicked is looked up at the time of the click, so it may be set after construction.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (onClicked)
            onClicked(index.row());
    });
}

void FilterListView::select(int row)
{
    if (row < 0 || row >= _model.rowCount())
        return;
    _model.setSelected(row);
    scrollTo(_model.index(row), QAbstractItemView::PositionAtCenter);
}

void FilterListView::keyPressEvent(QKeyEvent* event)
{
    // Held keys act once: every action here is a toggle or a single step.
    if (!event->isAutoRepeat() && onKey && onKey(event))
        return;
    // The base class handler is not called, so Qt's own arrow navigation and type-to-search stay
    // out of the way. Ignoring the event passes it to the parent widget, held keys included.
    event->ignore();
}

void FilterListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    _model.setActive(true);
}

void FilterListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    _model.setActive(false);
}

}  // namespace korvid::menu
