/*
 * Keeps the rows of a library grid as the loaded items followed, while more can be loaded, by one
 * extra loading row. Each change is announced to the attached views through Qt's begin and end
 * calls, so rowCount must change only between such a pair. With 50 items and the loading row there
 * are 51 rows; a page of 50 more goes in as rows 50 to 99 and pushes the loading row to 100.
 */
#include "app/plex_ui/plex_grid_model.h"

namespace korvid::plex_ui {

void PlexGridModel::append(std::vector<plex::PlexItem> page)
{
    // An empty page would announce a last row before its first, which Qt's insertion contract
    // forbids.
    if (page.empty())
        return;
    const int first = static_cast<int>(_items.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    std::move(page.begin(), page.end(), std::back_inserter(_items));
    endInsertRows();
}

void PlexGridModel::clear()
{
    beginResetModel();
    _items.clear();
    _hasMore = false;
    _isLoading = false;
    endResetModel();
}

void PlexGridModel::setMore(bool hasMore, bool isLoading)
{
    const int last = static_cast<int>(_items.size());
    if (hasMore != _hasMore) {
        if (hasMore) {
            beginInsertRows({}, last, last);
            _hasMore = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, last, last);
            _hasMore = false;
            endRemoveRows();
        }
    }
    // The spinner flag adds no row, so a repaint of the loading row is enough, and only if it is
    // listed.
    if (isLoading != _isLoading) {
        _isLoading = isLoading;
        if (_hasMore)
            Q_EMIT dataChanged(index(last), index(last));
    }
}

const plex::PlexItem* PlexGridModel::item(int row) const
{
    return row >= 0 && row < static_cast<int>(_items.size()) ? &_items[static_cast<std::size_t>(row)] : nullptr;
}

int PlexGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_items.size()) + (_hasMore ? 1 : 0);
}

QVariant PlexGridModel::data(const QModelIndex& index, int role) const
{
    // The loading row has no item behind it and yields an empty value.
    const plex::PlexItem* found = index.isValid() ? item(index.row()) : nullptr;
    if (!found || role != Qt::DisplayRole)
        return {};
    return found->title;
}

}  // namespace korvid::plex_ui
