#pragma once

#include <QString>
#include <QWidget>

namespace korvid::overlays {

// One row of a track dialog, 60 points high: an icon and the label in white. Highlighted: a red backdrop at 30 %,
// a red icon and a bold label; otherwise transparent with a grey icon. A thin light line under each row. A click
// chooses the row at once. It never takes focus: the dialog keeps the highlight. GUI thread only.
class TrackRow : public QWidget {
    Q_OBJECT
public:
    enum class Icon { Radio, Cancel, ClosedCaption };
    static constexpr int kHeight = 60;

    TrackRow(QString label, Icon icon, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintIcon(QPainter& painter, const QRectF& box, const QColor& colour) const;

    QString _label;
    Icon _icon;
    bool _highlighted = false;
};

}  // namespace korvid::overlays
