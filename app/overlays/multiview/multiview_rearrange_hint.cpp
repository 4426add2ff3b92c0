/*
 * Paints a rounded backdrop and then lets QLabel draw its text over it. The constructor takes
 * padding and text colour from the theme's ControlBar look, and paintEvent reads the background
 * from that same look on each repaint.
 */
#include "app/overlays/multiview/multiview_rearrange_hint.h"

#include "glaze/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays::multiview {

MultiViewRearrangeHint::MultiViewRearrangeHint(QWidget* parent)
    : QLabel(QStringLiteral("Choose destination (arrows). Select = Move, Back = Cancel"), parent)
{
    setObjectName(QStringLiteral("MultiViewRearrangeHint"));
    setAlignment(Qt::AlignCenter);
    const glaze::ElementLook& bar = glaze::Theme::of(parent).look(glaze::ThemeElement::ControlBar);
    setContentsMargins(bar.padding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, bar.foreground);
    setPalette(colours);
    QFont look = font();
    look.setPixelSize(16);
    setFont(look);
    // Comes last, since the size follows from the padding and the font set above.
    adjustSize();
}

void MultiViewRearrangeHint::paintEvent(QPaintEvent* event)
{
    {
        const glaze::ElementLook& bar = glaze::Theme::of(this).look(glaze::ThemeElement::ControlBar);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(box, bar.background);
    }
    // The block above has ended its painter; QLabel opens its own here, and a widget takes one
    // active painter at a time.
    QLabel::paintEvent(event);
}

}  // namespace korvid::overlays::multiview
