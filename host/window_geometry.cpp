/*
 * Computes window positions and sizes by plain arithmetic on the rectangles passed in, keeping no
 * state.
 */
#include "host/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace korvid::host::WindowGeometry {

namespace {

int tileWidth(const QRect& visible, int minimumWidth)
{
    // With a minimum of 600, a 1000 px area gives 600 and a 500 px area gives 500.
    return std::min(visible.width(), std::max(visible.width() / 2, minimumWidth));
}

}  // namespace

QPoint newWindowOrigin(const QRect& mainFrame, QSize size, std::optional<QRect> visible)
{
    int x = mainFrame.x() + kNewWindowOffset;
    int y = mainFrame.y() + kNewWindowOffset;
    if (visible) {
        // x() + width() is the true edge; QRect::right() is one less. In a 1920 px area at 0, an
        // 800 px window at 1250 would end at 2050, so it moves to 50.
        if (visible->x() + visible->width() < x + size.width())
            x = visible->x() + kNewWindowOffset;
        if (visible->y() + visible->height() < y + size.height())
            y = visible->y() + kNewWindowOffset;
    }
    return {x, y};
}

QRect fill(const QRect& visible)
{
    return visible;
}

QPoint centred(const QRect& visible, QSize size)
{
    const double middleX = visible.x() + visible.width() * 0.5;
    const double middleY = visible.y() + visible.height() * 0.5;
    // std::round takes halves away from zero.
    return {static_cast<int>(std::round(middleX - size.width() * 0.5)),
            static_cast<int>(std::round(middleY - size.height() * 0.5))};
}

QRect tileLeft(const QRect& visible, int minimumWidth)
{
    return {visible.x(), visible.y(), tileWidth(visible, minimumWidth), visible.height()};
}

QRect tileRight(const QRect& visible, int minimumWidth)
{
    // An odd width leaves a free column: 1001 px gives tiles at 0 and 501, each 500 wide.
    const int width = tileWidth(visible, minimumWidth);
    return {visible.x() + visible.width() - width, visible.y(), width, visible.height()};
}

}  // namespace korvid::host::WindowGeometry
