#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::overlays {

// A circular progress ring on a faint white track: filled to a value from 0 to 1, or, without a value, an arc
// that spins by the window's clock. Spinning repaints only the ring's own box, and only while it is shown.
// GUI thread only.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kTurnMs = 1000;

    ProgressRing(const glaze::Clock& clock, QWidget* parent = nullptr);
    ~ProgressRing() override;

    // The ring's colour, stroke width and value (none: spinning).
    void setAppearance(QColor colour, int stroke, std::optional<double> value);
    [[nodiscard]] const std::optional<double>& value() const { return _value; }
    [[nodiscard]] bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpin();

    const glaze::Clock& _clock;
    std::unique_ptr<glaze::Timer> _frameTimer;
    QColor _colour = Qt::white;
    int _stroke = 5;
    std::optional<double> _value;
};

}  // namespace korvid::overlays
