/*
 * Picks the widget that shows an image address by the form of the address, and draws the movie
 * glyph used when no form fits. The glyph is a single path scaled from one side length, so
 * MovieIcon and other painters can share it at any size.
 */
#include "app/widgets/get_cached_image.h"

#include "app/widgets/data_base64_image.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvid::widgets {

MovieIcon::MovieIcon(int width, int height, QWidget* parent) : QWidget(parent), _box(width, height) {}

int MovieIcon::iconSize() const
{
    return std::min(_box.width(), _box.height()) / 2;
}

void MovieIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The glyph is centred in the widget's real area but sized from the requested box, so a layout
    // that stretches the widget does not enlarge it: a 200 by 300 box gives 100.
    paintMovieIcon(painter, rect(), iconSize());
}

void paintMovieIcon(QPainter& painter, const QRect& box, int size, QColor colour)
{
    if (size <= 0)
        return;
    // A film frame: a rounded plate with a row of holes along its top and bottom edges.
    QRectF plate(0, 0, size, size * 0.8);
    plate.moveCenter(QRectF(box).center());
    QPainterPath path;
    path.addRoundedRect(plate, size * 0.08, size * 0.08);
    const double hole = size * 0.1;
    // At size 100 the holes are 10 wide and start at 12, 34, 56 and 78, which leaves 12 free at
    // both ends of the plate.
    for (int i = 0; i < 4; ++i) {
        const double x = plate.left() + size * (0.12 + 0.22 * i);
        path.addRect(QRectF(x, plate.top() + hole * 0.6, hole, hole));
        path.addRect(QRectF(x, plate.bottom() - hole * 1.6, hole, hole));
    }
    // The holes lie inside the plate, so the odd-even rule counts them twice and leaves them
    // unpainted.
    path.setFillRule(Qt::OddEvenFill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
}

bool isNetworkImageAddress(const QString& address)
{
    return address.toLower().startsWith(QStringLiteral("http"));
}

QWidget* getCachedImage(QWidget* context, const QString& address, int width, int height, ImageErrorBuilder fallback)
{
    if (address.isEmpty()) {
        auto* empty = new QWidget;
        empty->setFixedSize(0, 0);
        return empty;
    }
    if (address.startsWith(QStringLiteral("data:")))
        return new DataBase64Image(address, width, height);
    if (isNetworkImageAddress(address)) {
        // Both network calls take the height before the width, the reverse of this function's own
        // order.
        if (fallback)
            return wrappedCachedNetworkImageWithDefault(context, std::move(fallback), address, height, width);
        return wrappedCachedNetworkImage(context, address, height, width);
    }
    return new MovieIcon(width, height);
}

}  // namespace korvid::widgets
