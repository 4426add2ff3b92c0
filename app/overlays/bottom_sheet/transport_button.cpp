/*
 * Draws one transport icon and reports clicks on it. setIcon and setTint store the state and ask
 * for a repaint; paintEvent then takes the colour from glyphColour, sets pen and brush to it and
 * lets paintGlyph draw shapes scaled to the icon size. Hover and focus are read at paint time, so
 * the enter, leave and focus handlers do nothing but repaint and pass the event on.
 */
#include "app/overlays/bottom_sheet/transport_button.h"

#include "glaze/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays {

namespace {

constexpr int kSpaceAfter = 8;

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// The glyph in a box of side s at the origin.
void paintGlyph(QPainter& painter, TransportIcon icon, qreal s)
{
    switch (icon) {
        case TransportIcon::Menu:
            // With s = 30 the bars start at 7.5, 13.5 and 19.5 and are 3 high.
            for (int i = 0; i < 3; ++i)
                painter.drawRect(QRectF(s * 0.15, s * (0.25 + 0.2 * i), s * 0.7, s * 0.1));
            break;
        case TransportIcon::Rewind:
            // The two triangles meet at the middle: the left one's flat side and the right one's
            // tip both lie at s * 0.5.
            painter.drawPath(triangle({s * 0.5, s * 0.25}, {s * 0.5, s * 0.75}, {s * 0.1, s * 0.5}));
            painter.drawPath(triangle({s * 0.9, s * 0.25}, {s * 0.9, s * 0.75}, {s * 0.5, s * 0.5}));
            break;
        case TransportIcon::Play:
            painter.drawPath(triangle({s * 0.3, s * 0.2}, {s * 0.3, s * 0.8}, {s * 0.8, s * 0.5}));
            break;
        case TransportIcon::Pause:
            painter.drawRect(QRectF(s * 0.25, s * 0.2, s * 0.17, s * 0.6));
            painter.drawRect(QRectF(s * 0.58, s * 0.2, s * 0.17, s * 0.6));
            break;
        case TransportIcon::Stop:
            painter.drawRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5));
            break;
        case TransportIcon::FastForward:
            painter.drawPath(triangle({s * 0.1, s * 0.25}, {s * 0.1, s * 0.75}, {s * 0.5, s * 0.5}));
            painter.drawPath(triangle({s * 0.5, s * 0.25}, {s * 0.5, s * 0.75}, {s * 0.9, s * 0.5}));
            break;
        case TransportIcon::Live:
            painter.drawEllipse(QRectF(s * 0.35, s * 0.35, s * 0.3, s * 0.3));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock:
            // this arc runs from 45 to 135 degrees, above the dot, and the next from 225 to 315,
            // below it.
            painter.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 45 * 16, 90 * 16);
            painter.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 225 * 16, 90 * 16);
            break;
        case TransportIcon::History:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
            painter.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.27));
            painter.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.68, s * 0.5));
            break;
    }
}

}  // namespace

TransportButton::TransportButton(TransportIcon icon, const QString& tooltip, QWidget* parent)
    : QWidget(parent), _icon(icon)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // 38 by 30 pixels: the gap belongs to the widget, so a click in it counts as well.
    setFixedSize(kIconSize + kSpaceAfter, kIconSize);
    setToolTip(tooltip);
}

void TransportButton::setIcon(TransportIcon icon, const QString& tooltip)
{
    // The tooltip is compared too, because the same icon may come with a new text.
    if (icon == _icon && tooltip == toolTip())
        return;
    _icon = icon;
    setToolTip(tooltip);
    update();
}

void TransportButton::setTint(TransportTint tint)
{
    if (tint == _tint)
        return;
    _tint = tint;
    update();
}

QColor TransportButton::glyphColour() const
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    const bool lit = hasFocus() || underMouse();
    switch (_tint) {
        case TransportTint::Live:
            return lit ? colours.danger.lighter(140) : colours.danger;
        case TransportTint::Timeshift:
            return lit ? colours.warning.lighter(130) : colours.warning;
        case TransportTint::Plain:
            break;
    }
    return lit ? colours.info : colours.onSurface;
}

void TransportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = glyphColour();
    // The pen outlines the filled shapes too and is all that draws the arcs and the clock hands.
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    paintGlyph(painter, _icon, kIconSize);
}

void TransportButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the button, after sliding off it, is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TransportButton::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void TransportButton::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

void TransportButton::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void TransportButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace korvid::overlays
