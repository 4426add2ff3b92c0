#pragma once

#include <QRectF>
#include <QSizeF>

namespace korvid::overlays::multiview {

inline constexpr int kMaxTiles = 4;

enum class NavDir { Left, Right, Up, Down };

// The rectangle of tile `index` among `count` tiles in an area of `size`, origin top left: one tile fills the
// area, two stand side by side, three are one full-width tile over two halves, four a 2 x 2 grid. A count outside
// 1..4 is laid out as four. These are the rectangles in which the host shows the tile videos.
[[nodiscard]] QRectF tileRect(int count, int index, QSizeF size);

// The tile next to `current` in direction `dir` in that layout; the current index when there is none.
[[nodiscard]] int neighborIndex(int count, int current, NavDir dir);

// Whether tile `index` lies in the grid's top (bottom) row.
[[nodiscard]] bool isInTopRow(int count, int index);
[[nodiscard]] bool isInBottomRow(int count, int index);

}  // namespace korvid::overlays::multiview
