#pragma once

#include "app/caches/cached_image.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvid::widgets {

class ImageLoader;

// Builds what a failed image shows instead.
using ImageErrorBuilder = std::function<QWidget*()>;

// A poster or logo by address, loaded through the window's image loader with height and width as the largest
// decoded size, and drawn fitted into its box without ever being enlarged. It shows nothing while loading and
// after a failure, unless an error builder was given: then its part fills the box. GUI thread only.
class CachedNetworkImage : public QWidget {
    Q_OBJECT
public:
    // loader: the window's (null: the image fails at once).
    CachedNetworkImage(ImageLoader* loader, const QString& url, int height, int width,
                       ImageErrorBuilder errorBuilder = {}, QWidget* parent = nullptr);

    [[nodiscard]] const CachedImageProvider& provider() const { return _provider; }
    [[nodiscard]] QImage image() const { return _image; }
    // The error builder's part once loading failed, else null.
    [[nodiscard]] QWidget* errorWidget() const { return _errorWidget; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fail();

    CachedImageProvider _provider;
    QString _key;
    ImageErrorBuilder _errorBuilder;
    QImage _image;
    QPointer<QWidget> _errorWidget;
    QSize _box;
};

// The image part for an address (the provider's address check applies: anything but http(s) shows nothing).
CachedNetworkImage* wrappedCachedNetworkImage(QWidget* context, const QString& url, int height, int width);
// The same, showing errorBuilder's part when loading fails.
CachedNetworkImage* wrappedCachedNetworkImageWithDefault(QWidget* context, ImageErrorBuilder errorBuilder,
                                                         const QString& url, int height, int width);

// Draws `image` centred in `box`, made smaller to fit when needed, never larger.
void paintScaledDown(QPainter& painter, const QRect& box, const QImage& image);

}  // namespace korvid::widgets
