#pragma once

#include <QWidget>

#include <optional>

namespace korvid::overlays {

// A focusable bar of the live sheet's upper band that shows a fraction (0..1) along its track and takes the pointer:
// pressing and dragging shows the pointer's fraction (clamped to the track) and letting go emits it. Taking the
// pointer can be switched off. Its keys are the sheet's. GUI thread only.
class TrackControl : public QWidget {
    Q_OBJECT
public:
    explicit TrackControl(QWidget* parent = nullptr);

    void setValue(double fraction);
    [[nodiscard]] double value() const { return _value; }
    // The fraction drawn now: the dragged one while a drag runs, else the value.
    [[nodiscard]] double shownValue() const { return _drag.value_or(_value); }
    [[nodiscard]] bool isDragging() const { return _drag.has_value(); }
    void setTakesPointer(bool takes) { _takesPointer = takes; }

Q_SIGNALS:
    void released(double fraction);

protected:
    // Where the track lies in the widget; the pointer's fraction is measured over it.
    [[nodiscard]] virtual QRectF trackRect() const = 0;
    // The fraction a release reports (a slider snaps it).
    [[nodiscard]] virtual double releasedValue(double fraction) const { return fraction; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] double fractionAt(qreal x) const;

    double _value = 0;
    std::optional<double> _drag;
    bool _takesPointer = true;
};

}  // namespace korvid::overlays
