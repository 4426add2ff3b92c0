#pragma once

#include "app/foundation/log/performance_log.h"

#include <QAbstractListModel>
#include <QColor>

namespace korvid::settings {

// The colour of a log line: red for errors, yellow for warnings, light blue for guide lines, green for timings
// ("took" with "ms"), white otherwise; tested in that order.
QColor logLineColour(const QString& line);

// The rows of the window's log for the debug log page. sync() brings the rows up to the log: rows of lines that
// were dropped or cleared are removed from the front and new lines appended, never a reset, so the view keeps its
// place. GUI thread only.
class LogLinesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogLinesModel(const PerformanceLog& log, QObject* parent = nullptr);

    void sync();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    const PerformanceLog& _log;
    qint64 _first = 0;  // the log's number of the first row
    qint64 _end = 0;    // one past the log's number of the last row
};

}  // namespace korvid::settings
