#include "app/widgets/translucent_fill.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace korvid::widgets {

void fillTranslucent(QPainter& painter, const QRect& box, const QColor& colour)
{
    if (box.isEmpty())
        return;
    static QHash<QRgb, QImage> filled;
    QImage& source = filled[colour.rgba()];
    if (source.width() < box.width() || source.height() < box.height()) {
        source = QImage(std::max(box.width(), source.width()), std::max(box.height(), source.height()),
                        QImage::Format_ARGB32_Premultiplied);
        source.fill(colour);
    }
    // The whole of an image over the source's pixels, not part of the source: only a whole image is copied
    // on the quick path.
    const QImage part(source.constBits(), box.width(), box.height(), source.bytesPerLine(), source.format());
    painter.drawImage(box.topLeft(), part);
}

}  // namespace korvid::widgets
