#pragma once

#include <QWidget>

namespace korvid::browse {

// One column of the browser around its list or message. A separated column draws a line along its right edge in
// the theme's separator colour. GUI thread only.
class ColumnBox : public QWidget {
public:
    // keepsSeparator: the column always has its line, and its content keeps clear of it.
    ColumnBox(QWidget* content, bool keepsSeparator, QWidget* parent);

    void setSeparated(bool separated);
    [[nodiscard]] bool isSeparated() const { return _separated; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _separated;
};

}  // namespace korvid::browse
