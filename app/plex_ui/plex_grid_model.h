#pragma once

#include "app/plex_client/plex_library.h"

#include <QAbstractListModel>

#include <deque>
#include <vector>

namespace korvid::plex_ui {

// The items of a library grid, in the order of the server's pages, plus one last cell while more can be loaded.
// Pages are appended in one insertion each; rows are never reset while the grid is shown. The items sit in a deque:
// a growing vector would move every item held so far into a new block at each doubling, a pause that grows with
// the section. GUI thread only.
class PlexGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void append(std::vector<plex::PlexItem> page);
    void clear();
    // Whether the last cell (the loading cell) is listed, and whether it shows a spinner.
    void setMore(bool hasMore, bool isLoading);

    [[nodiscard]] const std::deque<plex::PlexItem>& items() const { return _items; }
    [[nodiscard]] const plex::PlexItem* item(int row) const;
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::deque<plex::PlexItem> _items;
    bool _hasMore = false;
    bool _isLoading = false;
};

}  // namespace korvid::plex_ui
