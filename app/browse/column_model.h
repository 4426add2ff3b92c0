#pragma once

#include "app/widgets/image_requests.h"
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace korvid::browse {

using widgets::ImageRequests;

enum class RowKind { TopHeader, TopButton, TopDivider, CategoryHeader, Category, Channel };

// What one row of a column paints.
struct RowInfo {
    RowKind kind = RowKind::Category;
    QString text;
    QString logoUrl;  // channels
    bool catchUp = false;
    QString action;  // top buttons: their action id
};

// One browser column as a flat model: a row count and a function giving a row on demand (O(1) per row; nothing
// is copied per row), plus the selected row and whether the column has the keys. A selection change repaints
// just the two rows. GUI thread only.
class ColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    using RowSource = std::function<RowInfo(qint64 row)>;

    explicit ColumnModel(QObject* parent = nullptr);

    void reset(qint64 count, RowSource source);
    void setSelection(qint64 row, bool active);
    void setNarrow(bool narrow);

    [[nodiscard]] qint64 selected() const { return _selected; }
    [[nodiscard]] bool active() const { return _active; }
    [[nodiscard]] bool narrow() const { return _narrow; }
    [[nodiscard]] RowInfo info(qint64 row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    qint64 _count = 0;
    RowSource _source;
    qint64 _selected = -1;
    bool _active = false;
    bool _narrow = false;
};

// Paints a column's rows: headers, dividers, buttons and channel rows with their logos; the selected row red
// while its column has the keys, blue-grey otherwise. Rows are rowHeight px apart and paint 50 px high.
class ColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ColumnDelegate(const ColumnModel& model, int rowHeight, ImageRequests* logos, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ColumnModel& _model;
    int _rowHeight;
    QPointer<ImageRequests> _logos;
};

}  // namespace korvid::browse
