#pragma once

#include <QWidget>

namespace korvid::overlays {

// The transport controls' glyphs.
enum class TransportIcon { Menu, Rewind, Play, Pause, Stop, FastForward, Live, History };

// How a transport control colours its glyph: white (blue while focused or hovered); red while live (lighter when
// focused); orange while timeshifted (lighter when focused).
enum class TransportTint { Plain, Live, Timeshift };

// One focusable icon button of the live sheet's transport row: a 30-point glyph with 8 pixels to its right. A click
// emits clicked(); its keys are the sheet's. GUI thread only.
class TransportButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 30;

    TransportButton(TransportIcon icon, const QString& tooltip, QWidget* parent = nullptr);

    [[nodiscard]] TransportIcon icon() const { return _icon; }
    void setIcon(TransportIcon icon, const QString& tooltip);
    void setTint(TransportTint tint);
    [[nodiscard]] TransportTint tint() const { return _tint; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] QColor glyphColour() const;

    TransportIcon _icon;
    TransportTint _tint = TransportTint::Plain;
};

}  // namespace korvid::overlays
