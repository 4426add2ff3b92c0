/*
 * Presents a numbered, growing log as list rows. The log gives each line a running number, and the
 * model holds the half-open range of numbers it currently shows, so row r stands for number _first
 * + r. Only sync moves that range, and it tells the view about each change; the text itself is
 * read from the log on demand.
 */
#include "app/settings/log_lines_model.h"

#include <algorithm>

namespace korvid::settings {

QColor logLineColour(const QString& line)
{
    if (line.contains(u"Error") || line.contains(u"error"))
        return QColor(244, 67, 54);
    if (line.contains(u"Warning") || line.contains(u"warning"))
        return QColor(255, 235, 59);
    if (line.contains(u"EPG"))
        return QColor(129, 212, 250);
    if (line.contains(u"took") && line.contains(u"ms"))
        return QColor(76, 175, 80);
    return QColor(Qt::white);
}

LogLinesModel::LogLinesModel(const PerformanceLog& log, QObject* parent)
    : QAbstractListModel(parent), _log(log), _first(log.firstNumber()), _end(log.firstNumber())
{
    sync();
}

void LogLinesModel::sync()
{
    // Counts shown rows whose lines have left the log. Showing 10 to 14 (_end 15) with a log now
    // starting at 12 gives 2, so rows 0 and 1 go; the min keeps the count within the rows shown.
    const qint64 gone = std::min(_log.firstNumber(), _end) - _first;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        _first += gone;
        endRemoveRows();
    }
    if (_log.firstNumber() > _end) {
        // Everything shown went and more lines with it: start from the log's first line.
        _first = _end = _log.firstNumber();
    }
    if (_log.endNumber() > _end) {
        // Row numbers are relative to the updated _first, so removal must come first. With _first
        // 12, _end 15 and a log ending at 18, rows 3 to 5 are inserted.
        beginInsertRows({}, static_cast<int>(_end - _first), static_cast<int>(_log.endNumber() - _first) - 1);
        _end = _log.endNumber();
        endInsertRows();
    }
}

int LogLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_end - _first);
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const
{
    const qint64 number = _first + index.row();
    // The log can change between two syncs, so a row may stand for a line already dropped; it then
    // yields an empty value instead of reading outside the list.
    if (!index.isValid() || number < _log.firstNumber() || number >= _log.endNumber())
        return {};
    const QString& line = _log.lines().at(static_cast<qsizetype>(number - _log.firstNumber()));
    if (role == Qt::DisplayRole)
        return line;
    if (role == Qt::ForegroundRole)
        return logLineColour(line);
    return {};
}

}  // namespace korvid::settings
