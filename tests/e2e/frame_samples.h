#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace korvid::test {

// Saturated samples, every 8 pixels, in a region of a window's picture: the test pattern of the video shows there,
// the UI's greys do not.
inline int colourfulSamples(const QImage& image, const QRect& region)
{
    int colourful = 0;
    for (int y = region.top(); y < region.bottom(); y += 8) {
        for (int x = region.left(); x < region.right(); x += 8)
            colourful += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
    }
    return colourful;
}

}  // namespace korvid::test
