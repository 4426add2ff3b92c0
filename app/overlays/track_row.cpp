/*
 * Draws one row from the theme's TrackRow look and turns a left click into the clicked() signal.
 * The highlight flag selects the focused or the normal look, and also changes how paintIcon fills
 * the icon. The row does not highlight itself on a click; its owner sets the flag through
 * setHighlighted().
 */
#include "app/overlays/track_row.h"

#include "glaze/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays {

namespace {

constexpr int kIconSize = 24;
constexpr int kPadding = 16;

}  // namespace

TrackRow::TrackRow(QString label, Icon icon, QWidget* parent) : QWidget(parent), _label(std::move(label)), _icon(icon)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void TrackRow::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    update();
}

QSize TrackRow::sizeHint() const
{
    return {400, kHeight};
}

void TrackRow::mousePressEvent(QMouseEvent* event)
{
    // Taking the press makes the release come here too: the click chooses on release, over this row.
    event->accept();
}

void TrackRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The position check therefore lets the user cancel by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TrackRow::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& look = theme.look(glaze::ThemeElement::TrackRow,
                                                _highlighted ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), look.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.colours().hairline);
    // Centred vertically: a 60 high row puts the 24 high icon at y 18.
    const QRectF iconBox(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintIcon(painter, iconBox, look.border);
    // Set after the icon is drawn, because paintIcon may leave its own small bold font, pen and
    // brush in the painter. Size and weight are both set again here so that the label does not
    // inherit them.
    QFont font = painter.font();
    font.setPointSize(14);
    font.setBold(look.font.bold());
    painter.setFont(font);
    painter.setPen(look.foreground);
    // One padding goes before the icon, one between icon and text, and one at the right edge. A
    // 400 wide row starts the text at 56 and leaves it 328, ending at 384; longer labels are
    // elided.
    const QRect textBox(kPadding * 2 + kIconSize, 0, width() - kPadding * 3 - kIconSize, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(_label, Qt::ElideRight, textBox.width()));
}

void TrackRow::paintIcon(QPainter& painter, const QRectF& box, const QColor& colour) const
{
    // The inset leaves room for the 2 wide pen, and turns the 24 box into a 20 one.
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    switch (_icon) {
        case Icon::Radio:
            painter.drawEllipse(inner);
            if (_highlighted) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                // Leaves a dot 10 across in the middle of the 20 wide ring.
                painter.drawEllipse(inner.adjusted(5, 5, -5, -5));
            }
            break;
        case Icon::Cancel:
            painter.drawEllipse(inner);
            painter.drawLine(inner.adjusted(6, 6, -6, -6).topLeft(), inner.adjusted(6, 6, -6, -6).bottomRight());
            painter.drawLine(inner.adjusted(6, 6, -6, -6).topRight(), inner.adjusted(6, 6, -6, -6).bottomLeft());
            break;
        case Icon::ClosedCaption: {
            const QRectF card = inner.adjusted(0, 3, 0, -3);
            QFont font = painter.font();
            font.setPixelSize(9);
            font.setBold(true);
            painter.setFont(font);
            if (_highlighted) {
                QPainterPath path;
                path.addRoundedRect(card, 3, 3);
                painter.fillPath(path, colour);
                // On the filled card the letters take the background colour to stay readable; on
                // the outlined card they keep the icon colour from the pen set above.
                painter.setPen(glaze::Theme::of(this).colours().background);
            } else {
                painter.drawRoundedRect(card, 3, 3);
            }
            painter.drawText(card, Qt::AlignCenter, QStringLiteral("CC"));
            break;
        }
    }
}

}  // namespace korvid::overlays
