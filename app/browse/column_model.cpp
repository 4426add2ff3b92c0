/*
 * Supplies and paints the rows of a browser column. The model stores a count, a row function and
 * the selection state, and calls the function whenever a row is needed. The delegate skips the
 * model's data() and reads whole RowInfo records through info(), then picks the theme look from
 * the selected row and the active flag. Changes made through the setters reach the view as
 * dataChanged signals, which make it paint the rows again.
 */
#include "app/browse/column_model.h"

#include "app/widgets/channel_logo.h"
#include "app/widgets/image_requests.h"
#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::browse {

namespace {

// Painting uses this height from the row's top, whatever the row spacing; a larger spacing leaves
// a gap below.
constexpr int kRowPaintHeight = 50;

// Label for a narrow column. The known action ids have fixed labels; others take the first three
// letters of the trimmed text, so "Settings" becomes "Set".
QString shortLabel(const RowInfo& row)
{
    if (row.action == u"chans")
        return QStringLiteral("TV");
    if (row.action == u"vods")
        return QStringLiteral("MOV");
    if (row.action == u"series")
        return QStringLiteral("SER");
    return row.text.trimmed().left(3);
}

}  // namespace

ColumnModel::ColumnModel(QObject* parent) : QAbstractListModel(parent) {}

void ColumnModel::reset(qint64 count, RowSource source)
{
    // Count and source must change together between begin and end, or the view could ask the new
    // source for rows of the old count. The selection is left as it was, so callers set it again
    // when the rows differ.
    beginResetModel();
    _count = count;
    _source = std::move(source);
    endResetModel();
}

void ColumnModel::setSelection(qint64 row, bool active)
{
    const qint64 before = _selected;
    const bool activeChanged = _active != active;
    _selected = row;
    _active = active;
    // A change of the active flag announces the whole column, which covers the old and the new row
    // as well, hence the early return.
    if (activeChanged) {
        if (_count > 0)
            Q_EMIT dataChanged(index(0), index(static_cast<int>(_count - 1)));
        return;
    }
    // Rows outside the column are skipped: going from -1 to 4 in a column of 10 announces row 4
    // alone.
    for (qint64 r : {before, row}) {
        if (r >= 0 && r < _count)
            Q_EMIT dataChanged(index(static_cast<int>(r)), index(static_cast<int>(r)));
    }
}

void ColumnModel::setNarrow(bool narrow)
{
    if (_narrow == narrow)
        return;
    _narrow = narrow;
    if (_count > 0)
        Q_EMIT dataChanged(index(0), index(static_cast<int>(_count - 1)));
}

RowInfo ColumnModel::info(qint64 row) const
{
    // A row out of range, or a model not yet given a source, yields a default record: an empty
    // Category row.
    return row >= 0 && row < _count && _source ? _source(row) : RowInfo{};
}

int ColumnModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means the view asks for children of a row, and a flat list has none.
    return parent.isValid() ? 0 : static_cast<int>(_count);
}

QVariant ColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return info(index.row()).text;
}

// The model is held by reference, so it must outlive the delegate.
ColumnDelegate::ColumnDelegate(const ColumnModel& model, int rowHeight, ImageRequests* logos, QObject* parent)
    : QStyledItemDelegate(parent), _model(model), _rowHeight(rowHeight), _logos(logos)
{
}

QSize ColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), _rowHeight};
}

void ColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const RowInfo row = _model.info(index.row());
    const QRect box(option.rect.left(), option.rect.top(), option.rect.width(), kRowPaintHeight);
    const bool isSelected = index.row() == _model.selected();
    const glaze::Theme& theme = glaze::Theme::of(option.widget);
    const glaze::Theme::Colours& colours = theme.colours();
    // Three cases: not selected, selected in the column that has the keys, and selected in a
    // column that does not.
    const glaze::ThemeState state = !isSelected       ? glaze::ThemeState::Normal
                                    : _model.active() ? glaze::ThemeState::Focused
                                                      : glaze::ThemeState::Selected;
    const glaze::ElementLook& look = theme.look(glaze::ThemeElement::ColumnRow, state);
    // Pen, font, render hint and clipping are changed below; the restore at the end keeps them
    // from leaking into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    switch (row.kind) {
        case RowKind::TopHeader: {
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(colours.onSurface);
            const QString title = _model.narrow() && row.text.size() > 3 ? row.text.left(3) : row.text;
            painter->drawText(box.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, title);
            painter->setPen(colours.rule);
            painter->drawLine(box.left(), box.bottom(), box.right(), box.bottom());
            break;
        }
        case RowKind::TopDivider:
            painter->setPen(QPen(colours.separator, 5));
            painter->drawLine(box.left(), box.center().y(), box.right(), box.center().y());
            break;
        case RowKind::CategoryHeader:
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(colours.rule);
            painter->drawText(box.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              QStringLiteral("--- ") + row.text + QStringLiteral(" ---"));
            painter->setPen(QPen(colours.rule, 2));
            painter->drawLine(box.left(), box.bottom(), box.right(), box.bottom());
            break;
        case RowKind::TopButton:
        case RowKind::Category:
        case RowKind::Channel: {
            painter->fillRect(box, look.background);
            // Channel rows stay regular even where the look is bold.
            font.setBold(look.font.bold() && row.kind != RowKind::Channel);
            painter->setFont(font);
            painter->setPen(look.foreground);
            QRect text = box.adjusted(12, 0, -4, 0);
            if (row.kind == RowKind::Channel) {
                // Null when no loader was given and also once the loader has been deleted, as the
                // member is a QPointer.
                if (_logos)
                    widgets::paintChannelLogo(*painter, QRect(box.left() + 5, box.top(), 50, 50), row.logoUrl, *_logos);
                // The logo takes x from 5 to 55, so text starts at 65. With the catch-up mark,
                // text ends 32 px before the right edge, clear of the mark's cell, which starts at
                // 28.
                text = box.adjusted(65, 0, row.catchUp ? -32 : -2, 0);
                if (row.catchUp) {
                    painter->setPen(colours.dimText);
                    painter->drawText(QRect(box.right() - 28, box.top(), 24, 50), Qt::AlignCenter,
                                      QStringLiteral("\u21BA"));
                    // The mark used the dim colour; the channel's text needs the look's colour
                    // back.
                    painter->setPen(look.foreground);
                }
            }
            if (row.kind == RowKind::TopButton && _model.narrow()) {
                painter->drawText(box, Qt::AlignCenter, shortLabel(row));
            } else {
                const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
                // Channel text keeps its line break and may wrap over two lines; eliding is for
                // the single-line kinds.
                const QString shown = row.kind == RowKind::Channel
                                          ? row.text
                                          : painter->fontMetrics().elidedText(row.text, Qt::ElideRight, text.width());
                painter->setClipRect(text);
                painter->drawText(text, flags, shown);
            }
            if (row.kind != RowKind::TopButton) {
                // The rule lies one pixel below the box, outside the clip set for the text, and
                // would not show with the clip still on.
                painter->setClipping(false);
                painter->setPen(colours.faintRule);
                painter->drawLine(box.left(), box.bottom() + 1, box.right(), box.bottom() + 1);
            }
            break;
        }
    }
    painter->restore();
}

}  // namespace korvid::browse
