#include "app/overlays/bottom_sheet/sheet_card.h"

#include "app/overlays/bottom_sheet/sheet_selection.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvid::overlays {

namespace {

const QColor kSelectedFill(33, 150, 243);
const QColor kSelectedBorder(255, 193, 7);
const QColor kPlainFill(38, 50, 56, 204);
constexpr int kRadius = 4;

}  // namespace

SheetCard::SheetCard(const SheetSelection& selection, SheetSection row, int index, QString label, QWidget* parent)
    : QWidget(parent), _selection(&selection), _row(row), _index(index), _label(std::move(label))
{
    setObjectName(QStringLiteral("%1Item_%2")
                      .arg(_row == SheetSection::History ? QStringLiteral("History") : QStringLiteral("Action"))
                      .arg(_index));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWidth, kHeight);
    _selected = selection.isSelected(_row, _index);
    connect(&selection, &SheetSelection::changed, this, &SheetCard::followSelection);
}

void SheetCard::followSelection()
{
    const bool selected = _selection && _selection->isSelected(_row, _index);
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void SheetCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(_selected ? QPen(kSelectedBorder, 2) : Qt::NoPen);
    painter.setBrush(_selected ? kSelectedFill : kPlainFill);
    painter.drawRoundedRect(face, kRadius, kRadius);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect text = rect().adjusted(4, 0, -4, 0);
    painter.drawText(text, Qt::AlignCenter, QFontMetrics(font).elidedText(_label, Qt::ElideRight, text.width()));
}

}  // namespace korvid::overlays
