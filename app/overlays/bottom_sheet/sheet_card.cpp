#include "app/overlays/bottom_sheet/sheet_card.h"

#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "glaze/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvid::overlays {

namespace {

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
    const glaze::ElementLook& look = glaze::Theme::of(this).look(
        glaze::ThemeElement::SheetCard, _selected ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(look.borderWidth > 0 ? QPen(look.border, look.borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(look.background);
    painter.drawRoundedRect(face, look.radius, look.radius);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(look.foreground);
    const QRect text = rect().adjusted(4, 0, -4, 0);
    painter.drawText(text, Qt::AlignCenter, QFontMetrics(font).elidedText(_label, Qt::ElideRight, text.width()));
}

}  // namespace korvid::overlays
