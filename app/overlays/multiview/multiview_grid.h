#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace glaze {
class Theme;
}

namespace korvid::overlays::multiview {

// What the tile frames are drawn from: the overlay's state and the window's stream selection.
struct GridPicture {
    int tileCount = 1;
    int activeIndex = 0;
    bool rearrangeMode = false;
    int rearrangeTarget = 0;
    bool fullscreenPreview = false;
    bool selectMode = false;

    bool operator==(const GridPicture&) const = default;
};

// One frame: stroked inside rect.
struct TileFrame {
    QRectF rect;
    QColor colour;
    int width = 0;

    bool operator==(const TileFrame&) const = default;
};

// The frame of tile `index` in an area of `size`, in the theme's video-tile look: focused on the active tile (white,
// 3 px), selected on the destination while rearranging (yellow, 2 px); none on other tiles, in the full-screen
// preview or while a stream is chosen.
[[nodiscard]] std::optional<TileFrame> computeEdgeBorder(const GridPicture& picture, int index, QSizeF size,
                                                         const glaze::Theme& theme);

// The tile frames over the videos the host shows in the same rectangles. It draws nothing else and lets every
// click through. GUI thread only.
class MultiViewGrid : public QWidget {
    Q_OBJECT
public:
    explicit MultiViewGrid(QWidget* parent = nullptr);

    void setPicture(const GridPicture& picture);
    [[nodiscard]] const GridPicture& picture() const { return _picture; }
    // The frames for the grid's current size.
    [[nodiscard]] std::vector<TileFrame> frames() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GridPicture _picture;
};

}  // namespace korvid::overlays::multiview
