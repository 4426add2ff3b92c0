/*
 * Holds the grid's tiles in a flat model and paints them. The delegate takes the whole tile
 * straight from the model's vector, using the index's row, instead of asking data() for it. It
 * also needs the view as its parent, since the highlight and the image loader are both found
 * through it.
 */
#include "app/guide/stream_tile_model.h"

#include "app/caches/cached_image.h"
#include "app/guide/channel_picture.h"
#include "app/widgets/image_loader.h"
#include "glaze/ui/theme.h"

#include <QAbstractItemView>
#include <QPainter>

namespace korvid::guide {

namespace {

constexpr int kTileDecodeSize = 300;
constexpr int kMargin = 4;
const QColor kTileBackground(255, 255, 255, 31);
const QColor kPlaceholder(66, 66, 66);

}  // namespace

void StreamTileModel::setTiles(std::vector<StreamTile> tiles)
{
    // The vector must change between these two calls; attached views then discard their old
    // indexes, the current one included.
    beginResetModel();
    _tiles = std::move(tiles);
    endResetModel();
}

int StreamTileModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows under the invalid root index only.
    return parent.isValid() ? 0 : static_cast<int>(_tiles.size());
}

QVariant StreamTileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(_tiles.size()))
        return {};
    const StreamTile& tile = _tiles[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return tile.name;
    return {};
}

void StreamTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An index from any other model, such as a proxy placed in between, paints nothing.
    const auto* model = qobject_cast<const StreamTileModel*>(index.model());
    if (!model)
        return;
    const StreamTile& tile = model->tiles()[static_cast<size_t>(index.row())];
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    const bool highlighted = view && view->currentIndex() == index;
    const QRectF box = QRectF(option.rect).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(highlighted ? glaze::Theme::of(view).colours().info : kTileBackground);
    painter->drawRoundedRect(box, 5, 5);
    // The name strip is measured from the bottom and the picture gets the rest. A 110 by 160 rect
    // gives a box of 102 by 152, a name strip of 98 by 32 and a picture area of 94 by 110.
    const QRectF nameBox(box.left() + 2, box.bottom() - 34, box.width() - 4, 32);
    const QRectF pictureBox(box.left() + 4, box.top() + 4, box.width() - 8, nameBox.top() - box.top() - 8);
    painter->setPen(Qt::white);
    QImage image;
    // The image is asked for during painting, and a null result falls through to the placeholder
    // below.
    if (tile.kind != StreamTile::Kind::Category && !tile.picture.isEmpty()) {
        if (widgets::ImageLoader* loader = widgets::ImageLoader::of(view))
            image = loader->image(CachedImageProvider{tile.picture, kTileDecodeSize, kTileDecodeSize});
    }
    if (!image.isNull()) {
        // A 200 by 300 poster in a 94 by 110 area scales to about 73 by 110, centred across and
        // aligned to the top.
        const QSizeF fitted = QSizeF(image.size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
        painter->drawImage(
            QRectF(pictureBox.center().x() - fitted.width() / 2, pictureBox.top(), fitted.width(), fitted.height()),
            image);
    } else {
        if (tile.kind != StreamTile::Kind::Category)
            painter->fillRect(pictureBox, kPlaceholder);
        paintLiveTvGlyph(*painter, pictureBox.adjusted(pictureBox.width() / 4, pictureBox.height() / 4,
                                                       -pictureBox.width() / 4, -pictureBox.height() / 4));
    }
    QFont font = option.font;
    font.setPointSize(11);
    font.setBold(highlighted);
    painter->setFont(font);
    // Names from the catalogue are plain text: drawn, never interpreted.
    painter->drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      QFontMetrics(font).elidedText(tile.name, Qt::ElideRight, static_cast<int>(nameBox.width()) * 2));
    painter->restore();
}

}  // namespace korvid::guide
