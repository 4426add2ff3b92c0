#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace korvid::overlays {

// A line or a few lines of the live sheet's upper band, painted as plain text (names and programmes come from
// outside): a colour, an optional rounded box behind it, at most maxLines lines, the last cut with an ellipsis.
// GUI thread only.
class SheetText : public QWidget {
    Q_OBJECT
public:
    SheetText(int pointSize, bool bold, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return _text; }
    void setColour(const QColor& colour);
    // A rounded box behind the text (transparent: none).
    void setBox(const QColor& colour);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QString shownText(int width) const;

    QString _text;
    QColor _colour = Qt::white;
    QColor _box = Qt::transparent;
    int _maxLines;
};

}  // namespace korvid::overlays
