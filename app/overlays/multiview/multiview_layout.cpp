/*
 * Keeps the geometry of the tile grid as pure functions of tile count and index. Drawing uses the
 * rectangles, while key handling uses the neighbours and row tests. All of them must describe one
 * arrangement, so a change to tileRect needs a matching change in the others. The index is not
 * checked; callers pass one below the count.
 */
#include "app/overlays/multiview/multiview_layout.h"

namespace korvid::overlays::multiview {

QRectF tileRect(int count, int index, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    switch (count) {
        case 1:
            return {0, 0, w, h};
        case 2:
            return {index == 0 ? 0 : w / 2, 0, w / 2, h};
        case 3:
            if (index == 0)
                return {0, 0, w, h / 2};
            return {index == 1 ? 0 : w / 2, h / 2, w / 2, h / 2};
        default:
            // Even indexes form the left column and 0 and 1 the top row: in 1000 x 600, tile 3
            // starts at (500, 300).
            return {index % 2 == 0 ? 0 : w / 2, index < 2 ? 0 : h / 2, w / 2, h / 2};
    }
}

int neighborIndex(int count, int current, NavDir dir)
{
    switch (count) {
        case 2:
            // With two tiles, Left and Right both lead to the other one, so the move wraps: 1 - 0
            // = 1 and 1 - 1 = 0.
            return dir == NavDir::Left || dir == NavDir::Right ? 1 - current : current;
        case 3:
            // 0 across the top, 1 bottom left, 2 bottom right.
            if (dir == NavDir::Left && current == 2)
                return 1;
            if (dir == NavDir::Right && current == 1)
                return 2;
            if (dir == NavDir::Up && current != 0)
                return 0;
            // Both halves lie below the wide tile; the left one is taken.
            if (dir == NavDir::Down && current == 0)
                return 1;
            return current;
        case 4:
            // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
            if (dir == NavDir::Left && current % 2 == 1)
                return current - 1;
            if (dir == NavDir::Right && current % 2 == 0)
                return current + 1;
            if (dir == NavDir::Up && current >= 2)
                return current - 2;
            if (dir == NavDir::Down && current < 2)
                return current + 2;
            return current;
        default:
            return 0;
    }
}

bool isInTopRow(int count, int index)
{
    switch (count) {
        case 1:
        case 2:
            return true;
        case 3:
            return index == 0;
        default:
            return index < 2;
    }
}

bool isInBottomRow(int count, int index)
{
    switch (count) {
        case 1:
        case 2:
            return true;
        case 3:
            return index >= 1;
        default:
            return index >= 2;
    }
}

}  // namespace korvid::overlays::multiview
