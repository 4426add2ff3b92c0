/*
 * Draws channel pictures and the substitute glyph for the guide's widgets. paintChannelPicture()
 * asks the window's loader on each paint and falls back to paintLiveTvGlyph() while it has no
 * image. watchChannelPictures() closes the loop by repainting the widget when an image arrives.
 */
#include "app/guide/channel_picture.h"

#include "app/caches/cached_image.h"
#include "app/foundation/globals.h"
#include "app/widgets/image_loader.h"

#include <QPainter>
#include <QWidget>

namespace korvid::guide {

namespace {

constexpr int kPictureDecodeSize = 200;

}  // namespace

void paintLiveTvGlyph(QPainter& painter, const QRectF& box)
{
    const double side = std::min(box.width(), box.height());
    const QRectF screen(box.center().x() - side / 2, box.center().y() - side * 0.35, side, side * 0.6);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(painter.pen().color(), std::max(1.0, side / 15)));
    painter.drawRoundedRect(screen, side / 12, side / 12);
    painter.drawLine(QPointF(screen.center().x() - side / 5, screen.bottom() + side / 8),
                     QPointF(screen.center().x() + side / 5, screen.bottom() + side / 8));
    painter.restore();
}

void paintChannelPicture(QPainter& painter, const QRectF& box, Globals& globals, const XChannel& channel,
                         const QWidget* widget)
{
    const QString address = channel.getBestIcon(globals.p);
    widgets::ImageLoader* loader = widgets::ImageLoader::of(widget);
    QImage image;
    // Addresses that do not start with "http" never reach the loader and get the glyph.
    if (loader && address.startsWith(QStringLiteral("http")))
        image = loader->image(CachedImageProvider{address, kPictureDecodeSize, kPictureDecodeSize});
    if (image.isNull()) {
        painter.setPen(Qt::white);
        paintLiveTvGlyph(painter, box);
        return;
    }
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    // Left-aligned but centred vertically: a 200 by 100 image in a 130 by 140 box becomes 130 by
    // 65, starting 37.5 below the top.
    const QRectF target(box.left(), box.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    painter.drawImage(target, image);
}

void watchChannelPictures(QWidget* widget)
{
    // The widget is the connection's context, so Qt drops the connection when the widget is
    // destroyed.
    if (widgets::ImageLoader* loader = widgets::ImageLoader::of(widget))
        QObject::connect(loader, &widgets::ImageLoader::imageReady, widget, [widget] { widget->update(); });
}

}  // namespace korvid::guide
