/*
 * A widget for one network image, and the drawing helper that other image parts share. The
 * constructor asks the loader for the image; the answer comes at once or later through the
 * loader's signals, which are matched by cache key. Failures lead to fail(), which fills the box
 * with the error builder's widget.
 */
#include "app/widgets/cached_network_image.h"

#include "app/widgets/image_loader.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvid::widgets {

CachedNetworkImage::CachedNetworkImage(ImageLoader* loader, const QString& url, int height, int width,
                                       ImageErrorBuilder errorBuilder, QWidget* parent)
    : QWidget(parent), _errorBuilder(std::move(errorBuilder)), _box(width, height)
{
    if (!loader) {
        fail();
        return;
    }
    _provider = wrappedCachedNetworkImageProvider(loader->logger(), url, height, width);
    // Set before the loader is asked, because a signal sent during that call is matched against
    // it.
    _key = ImageLoader::cacheKey(_provider);
    connect(loader, &ImageLoader::imageReady, this, [this](const QString& key, const QImage& image) {
        if (key != _key)
            return;
        _image = image;
        update();
    });
    connect(loader, &ImageLoader::imageFailed, this, [this](const QString& key) {
        if (key == _key)
            fail();
    });
    // A load can end within the asking (its fetch need not wait): its signal has then delivered the image already, and
    // the asking's own answer, null, must not overwrite it. A new part asks again after an earlier failure.
    if (const QImage found = loader->imageAfresh(_provider); !found.isNull())
        _image = found;
    // With no image and no load under way there is nothing to wait for, so the failure is shown
    // now.
    if (_image.isNull() && loader->status(_provider) != ImageLoader::Status::Loading)
        fail();
}

QSize CachedNetworkImage::sizeHint() const
{
    return _box;
}

void CachedNetworkImage::fail()
{
    // One failure can lead here twice, through the signal sent during the asking and through the
    // constructor's status check; the second call must not build another widget.
    if (!_errorBuilder || _errorWidget)
        return;
    _errorWidget = _errorBuilder();
    if (!_errorWidget)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout makes it this widget's child, deleted along with it.
    layout->addWidget(_errorWidget);
}

void CachedNetworkImage::paintEvent(QPaintEvent*)
{
    if (_image.isNull())
        return;
    QPainter painter(this);
    paintScaledDown(painter, rect(), _image);
}

void paintScaledDown(QPainter& painter, const QRect& box, const QImage& image)
{
    if (image.isNull() || box.isEmpty())
        return;
    QSize size = image.size();
    // A 400 by 300 image in a 100 by 100 box becomes 100 by 75, with 12 pixels free above it; a 50
    // by 40 image keeps its size.
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(box.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

CachedNetworkImage* wrappedCachedNetworkImage(QWidget* context, const QString& url, int height, int width)
{
    return new CachedNetworkImage(ImageLoader::of(context), url, height, width);
}

CachedNetworkImage* wrappedCachedNetworkImageWithDefault(QWidget* context, ImageErrorBuilder errorBuilder,
                                                         const QString& url, int height, int width)
{
    return new CachedNetworkImage(ImageLoader::of(context), url, height, width, std::move(errorBuilder));
}

}  // namespace korvid::widgets
