#pragma once

#include "app/guide/stream_tiles.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace korvid::guide {

// The tiles of the movies and series grid as a flat list model; the tile itself under Qt::UserRole.
class StreamTileModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setTiles(std::vector<StreamTile> tiles);
    [[nodiscard]] const std::vector<StreamTile>& tiles() const { return _tiles; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<StreamTile> _tiles;
};

// Paints a tile: a category's glyph and name, or a poster through the window's image loader (decoded at no more
// than 300 x 300; the grey placeholder while it loads or without one) with its name. Blue when highlighted.
class StreamTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvid::guide
