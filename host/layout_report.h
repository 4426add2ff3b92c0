#pragma once

#include <QFont>
#include <QJsonArray>
#include <QObject>
#include <QRect>
#include <QString>

#include <unordered_map>

class QAbstractItemView;
class QTimer;
class QWidget;

namespace korvid::host {

// For the screen tests only: while the variable KORVID_LAYOUT_REPORT names a file, the program writes there twice a
// second what its windows show, as JSON: each visible window's controls, labels and item views with their place in the
// window, the part of them their ancestors leave visible, their minimum size, whether they have the focus, their font's
// pixel size, whether a label's text is cut short or it holds a picture, the width of the widest word of a widget's
// text and whether a character of it, or of a row an item view shows, has no glyph in any installed font. Without the
// variable nothing is made. GUI thread only.
class LayoutReport : public QObject {
public:
    // The report the environment asks for, or null.
    static LayoutReport* fromEnvironment(QObject* parent);

private:
    LayoutReport(QString path, QObject* parent);
    void write();
    void describe(const QWidget* window, const QWidget* widget, QRect visible, QJsonArray& out);
    [[nodiscard]] bool missesGlyph(const QFont& font, const QString& text);
    [[nodiscard]] QString boxedRow(const QAbstractItemView* view);

    QString _path;
    QTimer* _timer;
    qint64 _sequence = 0;
    // Per character: whether an installed font draws it.
    std::unordered_map<char32_t, bool> _drawable;
};

}  // namespace korvid::host
