/*
 * Paints the arrow in code and rebuilds icon, icon size and button size together on each size
 * change, the constructor making the first such call.
 */
#include "app/widgets/back_button.h"

#include "glaze/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace korvid::widgets {

namespace {

constexpr int kArrowSize = 24;
constexpr int kRoom = 16;  // around the arrow, for the pointer

// A back arrow on a `size` square: a shaft across and a head opening to the right, in round strokes.
QIcon arrowIcon(const QColor& colour, int size, qreal ratio)
{
    // At size 24 and ratio 2 this holds 48 by 48 device pixels, while the painter still draws in 0
    // to 24.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(colour, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrow;
    arrow.moveTo(s * 0.8, s * 0.5);
    arrow.lineTo(s * 0.2, s * 0.5);
    // Starts a separate stroke, so the head bends at the shaft's left end: at 24, (12, 4.8) to
    // (4.8, 12) to (12, 19.2).
    arrow.moveTo(s * 0.5, s * 0.2);
    arrow.lineTo(s * 0.2, s * 0.5);
    arrow.lineTo(s * 0.5, s * 0.8);
    painter.drawPath(arrow);
    return QIcon(pixmap);
}

}  // namespace

BackButton::BackButton(std::function<void()> back, QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("BackButton"));
    setToolTip(QStringLiteral("Back"));
    setAccessibleName(QStringLiteral("Back"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [back = std::move(back)] {
        // An empty callback makes a click do nothing.
        if (back)
            back();
    });
    setArrowSize(kArrowSize);
}

void BackButton::setArrowSize(int size)
{
    // Colour and pixel ratio are fixed into the pixmap here; a later change of either needs
    // another call.
    setIcon(arrowIcon(glaze::Theme::of(this).colours().onSurface, size, devicePixelRatioF()));
    setIconSize(QSize(size, size));
    // 24 gives a 40 pixel square, 8 spare on each side.
    setFixedSize(size + kRoom, size + kRoom);
}

}  // namespace korvid::widgets
