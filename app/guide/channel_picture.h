#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace korvid {
class Globals;
struct XChannel;
}  // namespace korvid

namespace korvid::guide {

// A channel's picture for the guide: its best icon through the window's image loader, fitted into box; the
// live-TV glyph while it loads, when it fails or when the channel has no picture address.
void paintChannelPicture(QPainter& painter, const QRectF& box, Globals& globals, const XChannel& channel,
                         const QWidget* widget);
// Repaints widget whenever one of the window's images arrives.
void watchChannelPictures(QWidget* widget);
// The live-TV glyph: a framed screen, drawn with the pen's colour.
void paintLiveTvGlyph(QPainter& painter, const QRectF& box);

}  // namespace korvid::guide
