/*
 * Marks one tile of the video grid with a coloured frame. setPicture stores a snapshot of the
 * overlay's state and asks for a repaint; paintEvent then takes its strokes from frames(), which
 * puts each tile index to computeEdgeBorder. That decision rests on its arguments alone, so the
 * same snapshot, size and theme give the same frames.
 */
#include "app/overlays/multiview/multiview_grid.h"

#include "app/overlays/multiview/multiview_layout.h"
#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::overlays::multiview {

std::optional<TileFrame> computeEdgeBorder(const GridPicture& picture, int index, QSizeF size,
                                           const glaze::Theme& theme)
{
    if (picture.fullscreenPreview || picture.selectMode)
        return std::nullopt;
    const QRectF rect = tileRect(picture.tileCount, index, size);
    const auto frame = [&](glaze::ThemeState state) {
        const glaze::ElementLook& look = theme.look(glaze::ThemeElement::VideoTile, state);
        return TileFrame{rect, look.border, look.borderWidth};
    };
    if (picture.rearrangeMode && index == picture.rearrangeTarget)
        return frame(glaze::ThemeState::Selected);
    // While rearranging, the active tile loses its frame to the target: with tile 0 active and
    // target 2, only tile 2 is framed.
    if (!picture.rearrangeMode && index == picture.activeIndex)
        return frame(glaze::ThemeState::Focused);
    return std::nullopt;
}

MultiViewGrid::MultiViewGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiViewGrid"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void MultiViewGrid::setPicture(const GridPicture& picture)
{
    // The overlay sends a picture on every redraw, changed or not; this spares the needless
    // repaints.
    if (picture == _picture)
        return;
    _picture = picture;
    update();
}

std::vector<TileFrame> MultiViewGrid::frames() const
{
    std::vector<TileFrame> result;
    for (int i = 0; i < _picture.tileCount; ++i) {
        if (auto frame = computeEdgeBorder(_picture, i, QSizeF(size()), glaze::Theme::of(this)))
            result.push_back(*frame);
    }
    return result;
}

void MultiViewGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const TileFrame& frame : frames()) {
        // The stroke lies inside the tile on all four sides.
        const double half = frame.width / 2.0;
        painter.setPen(QPen(frame.colour, frame.width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its line, so a 3 px stroke needs the rectangle pulled in by 1.5 px a
        // side.
        painter.drawRect(frame.rect.adjusted(half, half, -half, -half));
    }
}

}  // namespace korvid::overlays::multiview
