#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace korvid {

// The window's recent log lines, as the debug log page shows them: every line its logger prints (masked), at most
// the newest kMaxLines. Lines are numbered from the window's start, so a view can tell what came and what went
// since it last looked without copying the list. GUI thread only; one per window.
class PerformanceLog {
public:
    static constexpr int kMaxLines = 5000;

    // Appends a line, dropping the oldest while more than kMaxLines are held.
    void append(const QString& line);
    // Drops the oldest lines until at most kMaxLines remain (lines appended past the limit by other means).
    void trim();
    void clear();

    [[nodiscard]] const QStringList& lines() const { return _lines; }
    [[nodiscard]] int size() const { return static_cast<int>(_lines.size()); }
    // The number of the first line held (lines dropped so far) and one past the last.
    [[nodiscard]] qint64 firstNumber() const { return _dropped; }
    [[nodiscard]] qint64 endNumber() const { return _dropped + _lines.size(); }

private:
    QStringList _lines;
    qint64 _dropped = 0;
};

}  // namespace korvid
