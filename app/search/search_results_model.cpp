/*
 * Replaces the whole list of search rows within a model reset, and answers the view's questions
 * about row count and display text.
 */
#include "app/search/search_results_model.h"

namespace korvid::search {

void SearchResultsModel::setRows(std::vector<XChannelSearch> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    const XChannelSearch& shown = row(index.row());
    return shown.isHeader() ? shown.category : shown.name();
}

}  // namespace korvid::search
