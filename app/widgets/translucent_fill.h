#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace korvid::widgets {

// Fills the box with a translucent colour by copying from an image already filled with it. The raster engine
// blends a translucent fill of a hundred lines or more on worker threads while the GUI thread waits for them,
// which on a busy machine stalls the GUI for far longer than the fill itself; a whole image copied to a whole-pixel
// position is blended on the calling thread. The images are kept per colour and grow to the largest box asked for.
// GUI thread only.
void fillTranslucent(QPainter& painter, const QRect& box, const QColor& colour);

}  // namespace korvid::widgets
