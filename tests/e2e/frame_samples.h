#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace korvid::test {

// Whether `pixel` shows the RGB colour `rgb` (0xRRGGBB), give or take what scaling and encoding change.
inline bool nearColour(QColor pixel, unsigned rgb)
{
    return std::abs(pixel.red() - static_cast<int>(rgb >> 16 & 0xff)) +
               std::abs(pixel.green() - static_cast<int>(rgb >> 8 & 0xff)) +
               std::abs(pixel.blue() - static_cast<int>(rgb & 0xff)) <
           90;
}

// The share of the sampled pixels of `area` that show one of the two colours (0xRRGGBB): how much of it a test
// pattern covers.
inline double colourShare(const QImage& shot, const QRect& area, unsigned first, unsigned second)
{
    long hits = 0;
    long total = 0;
    for (int y = area.top(); y < area.bottom() && y < shot.height(); y += 8) {
        for (int x = area.left(); x < area.right() && x < shot.width(); x += 8) {
            const QColor pixel = shot.pixelColor(x, y);
            ++total;
            if (nearColour(pixel, first) || nearColour(pixel, second))
                ++hits;
        }
    }
    return total ? static_cast<double>(hits) / static_cast<double>(total) : 0;
}

// How different a band of columns of two frames is, from `fromX` to `toX` of the width (drawers slide in from the
// sides): the share of sampled pixels that changed noticeably.
inline double bandChange(const QImage& a, const QImage& b, double fromX, double toX)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 0;
    long changed = 0;
    long total = 0;
    for (int y = 60; y < a.height() - 20; y += 6) {
        for (int x = static_cast<int>(a.width() * fromX) + 10; x < static_cast<int>(a.width() * toX); x += 6) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            ++total;
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 30)
                ++changed;
        }
    }
    return total ? static_cast<double>(changed) / static_cast<double>(total) : 0;
}

// The left quarter, where the browser slides in.
inline double leftPartChange(const QImage& a, const QImage& b)
{
    return bandChange(a, b, 0, 0.25);
}

// The right quarter, where the main menu slides in.
inline double rightPartChange(const QImage& a, const QImage& b)
{
    return bandChange(a, b, 0.75, 1);
}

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
