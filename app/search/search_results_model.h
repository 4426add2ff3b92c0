#pragma once

#include "app/search/search_row.h"

#include <QAbstractListModel>

#include <vector>

namespace korvid::search {

// The rows the search screen lists, headers included, as a flat list model; the row delegate paints each from its
// record. GUI thread only.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<XChannelSearch> rows);
    [[nodiscard]] const XChannelSearch& row(int index) const { return _rows.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] const std::vector<XChannelSearch>& rows() const { return _rows; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the row's name, or a header's title.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<XChannelSearch> _rows;
};

}  // namespace korvid::search
