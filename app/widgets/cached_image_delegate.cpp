/*
 * Paints an item view's rows as a picture box followed by the standard item text. Painting itself
 * asks the loader for the row's image, and the loader's signals repaint the viewport so that the
 * next paint picks up the result. One image size sets the box, the text offset and the size asked
 * of the loader.
 */
#include "app/widgets/cached_image_delegate.h"

#include "app/widgets/cached_network_image.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace korvid::widgets {

namespace {
constexpr int kGap = 8;
}

CachedImageDelegate::CachedImageDelegate(ImageLoader& loader, QAbstractItemView& view, int urlRole, QSize imageSize)
    : QStyledItemDelegate(&view), _loader(loader), _urlRole(urlRole), _imageSize(imageSize)
{
    // Repainting the viewport touches only the rows on screen; those that still wait keep an empty box.
    const QPointer<QWidget> viewport = view.viewport();
    auto repaint = [viewport] {
        if (viewport)
            viewport->update();
    };
    // The signal's arguments are ignored, so an image loaded for another part of the window also
    // repaints. The guarded pointer covers the view's teardown, when the viewport can go before
    // this delegate.
    connect(&loader, &ImageLoader::imageReady, this, repaint);
    connect(&loader, &ImageLoader::imageFailed, this, repaint);
}

void CachedImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect box(option.rect.topLeft(), _imageSize);
    // A 40 high image in a 60 high row starts 10 below the row's top.
    box.moveTop(option.rect.top() + (option.rect.height() - _imageSize.height()) / 2);
    QStyleOptionViewItem textOption = option;
    // QRect's right() is the last pixel inside: a box 40 wide at 0 ends at 39, so the text starts
    // at 48, the same 40 + 8 that sizeHint reserves.
    textOption.rect.setLeft(box.right() + 1 + kGap);
    QStyledItemDelegate::paint(painter, textOption, index);

    const QString url = index.data(_urlRole).toString();
    if (!isNetworkImageAddress(url)) {
        paintMovieIcon(*painter, box, std::min(box.width(), box.height()) / 2);
        return;
    }
    // Built directly: the provider's check would log an invalid address on every repaint.
    const CachedImageProvider provider{url, _imageSize.width(), _imageSize.height(), 1.0};
    const QImage image = _loader.image(provider);
    if (!image.isNull())
        paintScaledDown(*painter, box, image);
    else if (_loader.status(provider) == ImageLoader::Status::Failed)
        paintMovieIcon(*painter, box, std::min(box.width(), box.height()) / 2);
}

QSize CachedImageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    return {_imageSize.width() + kGap + text.width(), std::max(_imageSize.height(), text.height())};
}

}  // namespace korvid::widgets
