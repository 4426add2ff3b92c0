#pragma once

#include "app/plex_client/plex_live_tv.h"
#include "app/plex_ui/live_tv_texts.h"
#include "app/widgets/painted_tile_cache.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace korvid::widgets {
class ImageLoader;
}

namespace korvid::plex_ui {

// What a tile's guide line shows.
struct GuideLine {
    enum class Kind { None, Loading, Failed, Empty, Programs };
    Kind kind = Kind::None;
    NowNext nowNext;
};

// The channels of the live-TV grid as a flat list model, each with its picture's address (empty for none).
class LiveChannelModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setChannels(std::vector<plex::PlexChannel> channels, std::vector<QString> pictures);
    [[nodiscard]] const std::vector<plex::PlexChannel>& channels() const { return _channels; }
    [[nodiscard]] const QString& picture(int row) const { return _pictures[static_cast<std::size_t>(row)]; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<plex::PlexChannel> _channels;
    std::vector<QString> _pictures;
};

// Paints a channel tile: its picture through the window's image loader (a live-TV glyph while it loads, without one
// or after a failure), "<call sign> • <number>", the title when it differs, the HD, DRM and timeshift badges and the
// guide line, which it asks for as it paints (so only tiles in view ask). The current tile of a focused grid is
// drawn raised with a white outline. Outside texts are drawn as plain text.
class LiveChannelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Guide = std::function<GuideLine(const plex::PlexChannel& channel)>;

    LiveChannelDelegate(Guide guide, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Drops the painted tiles (when the channels change).
    void forgetTiles();

private:
    void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const plex::PlexChannel& channel,
                   const QImage& image, const GuideLine& guide, bool focused) const;

    Guide _guide;
    // A tile is painted again only when its picture, guide line or focus changes; otherwise it is copied.
    mutable widgets::PaintedTileCache _tiles;
};

// The grid of channel tiles: arrows move between tiles (an arrow at the grid's edge is left to the page, so focus
// can reach the header), Return or Enter (repeats too) and a click open the tile. Columns follow the width
// (liveTvColumns); tiles are 1.4 times as wide as high with 12-point gaps. GUI thread only.
class LiveChannelGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr double kTileAspect = 1.4;

    explicit LiveChannelGrid(QWidget* parent = nullptr);

    [[nodiscard]] int columns() const { return liveTvColumns(viewport()->width()); }

Q_SIGNALS:
    void channelOpened(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutTiles();
    void followPictures();

    QPointer<widgets::ImageLoader> _pictures;  // the window's loader whose arrivals repaint the tiles
};

}  // namespace korvid::plex_ui
