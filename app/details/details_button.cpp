/*
 * Paints a push button by hand and reports a click when the mouse is released over it or when
 * click() is called. Text, watched look and focus are the state behind the painting, so a change
 * of one of them asks for a repaint.
 */
#include "app/details/details_button.h"

#include "glaze/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvid::details {

DetailsButton::DetailsButton(const QString& text, Role role, QWidget* parent)
    : QWidget(parent), _text(text), _role(role)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DetailsButton::setText(const QString& text)
{
    _text = text;
    // The size policy is fixed, so the layout takes the size from sizeHint() and must be told that
    // the text's width changed.
    updateGeometry();
    update();
}

void DetailsButton::setWatchedLook(bool watched)
{
    _watched = watched;
    update();
}

QSize DetailsButton::sizeHint() const
{
    // This font must match the one in paintEvent, or the text no longer fits its box. A 60 pixel
    // wide text makes a Play button 100 by 48, with 20 pixels on either side.
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(_role == Role::Text ? 16 : 18);
    const int width = QFontMetrics(bold).horizontalAdvance(text());
    return {width + 40, _role == Role::Text ? 36 : 48};
}

void DetailsButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const auto& colours = theme.colours();
    const bool focused = hasFocus();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus border is 2 pixels wide and centred on the outline; the inset of 1 keeps its outer
    // half inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor ink = colours.onSurface;
    if (_role == Role::Text) {
        if (focused)
            painter.fillRect(rect(), QColor(255, 255, 255, 38));
        else
            ink = colours.inactive;
    } else {
        // Watched wins over the role's own colour; the Text role never gets here and ignores it.
        QColor fill = _watched ? colours.accent : (_role == Role::Play ? colours.danger : colours.warning);
        if (focused)
            fill = fill.darker(140);
        painter.setPen(focused ? QPen(colours.focus, 2) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, theme.radii().medium, theme.radii().medium);
    }
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(_role == Role::Text ? 16 : 18);
    painter.setFont(bold);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void DetailsButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the button before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void DetailsButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void DetailsButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace korvid::details
