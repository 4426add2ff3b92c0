#include "app/overlays/multiview/multiview_rearrange_hint.h"

#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays::multiview {

MultiViewRearrangeHint::MultiViewRearrangeHint(QWidget* parent)
    : QLabel(QStringLiteral("Choose destination (arrows). Select = Move, Back = Cancel"), parent)
{
    setObjectName(QStringLiteral("MultiViewRearrangeHint"));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(16, 10, 16, 10);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    QFont look = font();
    look.setPixelSize(16);
    setFont(look);
    adjustSize();
}

void MultiViewRearrangeHint::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(box, QColor(0, 0, 0, 170));
    }
    QLabel::paintEvent(event);
}

}  // namespace korvid::overlays::multiview
