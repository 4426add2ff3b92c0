#pragma once

#include "app/foundation/records/x_channel.h"

#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

namespace korvid::widgets {
class ImageRequests;
}

namespace korvid::search {

// Paints the rows of the search results from the window's theme, with no widget per row: section titles on a dark
// band; channels with their logo and the programme on air; upcoming programmes with their channel and air time;
// movies and series with their poster; Plex items with their artwork, kind and server. Pictures load only for rows that
// are painted, through the window's image loader. Every name is drawn as plain text. The row the cursor is on
// (`highlighted`) gets the focused look. GUI thread only.
class SearchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kImageSide = 50;
    // Channel logos load at the browser's size, so both rows share the window's cached logo.
    static constexpr int kLogoSize = 200;

    // now: Unix seconds for the air times; highlighted: the row under the cursor, -1 for none; channelLogo: the logo
    // of a channel's row.
    SearchRowDelegate(QAbstractItemView& view, std::function<qint64()> now, std::function<int()> highlighted,
                      std::function<QString(const XChannel&)> channelLogo);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QAbstractItemView& _view;
    std::function<qint64()> _now;
    std::function<int()> _highlighted;
    std::function<QString(const XChannel&)> _channelLogo;
    widgets::ImageRequests* _logos;
};

}  // namespace korvid::search
