#pragma once

#include <QSize>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace korvid::widgets {

class ImageLoader;

// Draws each row's poster or logo (the address under `urlRole`) left of its text, through the window's image
// loader and image cache: no widget per row, and only rows that are painted, that is shown, ask for their image.
// While an image loads the box stays empty; a failed or non-network address shows the grey movie glyph. When an
// image arrives the view repaints what it shows. GUI thread only.
class CachedImageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CachedImageDelegate(ImageLoader& loader, QAbstractItemView& view, int urlRole, QSize imageSize);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ImageLoader& _loader;
    int _urlRole;
    QSize _imageSize;
};

}  // namespace korvid::widgets
