/*
 * Draws a circular track with an arc over it, either filled to a value or turning with the clock.
 * A change of value or visibility goes through updateSpin(), which alone starts and stops the
 * frame timer. The timer only asks for repaints; paintEvent works out the angle from the clock, so
 * no angle is stored between frames.
 */
#include "app/overlays/progress_ring.h"

#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace korvid::overlays {

namespace {

// The spinning arc covers a quarter of the circle.
constexpr int kSpinArcDegrees = 90;

}  // namespace

ProgressRing::ProgressRing(const glaze::Clock& clock, QWidget* parent)
    : QWidget(parent), _clock(clock), _frameTimer(clock.createTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_frameTimer.get(), &glaze::Timer::timeout, this, qOverload<>(&QWidget::update));
}

ProgressRing::~ProgressRing() = default;

void ProgressRing::setAppearance(QColor colour, int stroke, std::optional<double> value)
{
    _colour = colour;
    _stroke = stroke;
    _value = value;
    updateSpin();
    update();
}

bool ProgressRing::isSpinning() const
{
    return _frameTimer->isActive();
}

void ProgressRing::updateSpin()
{
    if (isVisible() && !_value) {
        if (!_frameTimer->isActive())
            _frameTimer->start(kFrameMs);
    } else {
        _frameTimer->stop();
    }
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSpin();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateSpin();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so half the stroke is kept inside: a stroke of 5 insets the box
    // by 2.5.
    const qreal inset = _stroke / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(glaze::Theme::of(this).colours().ringTrack, _stroke));
    painter.drawEllipse(box);
    QPen arc(_colour, _stroke);
    arc.setCapStyle(Qt::FlatCap);
    painter.setPen(arc);
    // Qt counts angles in 1/16 degree, anticlockwise from three o'clock; the ring fills clockwise from twelve.
    if (_value) {
        // The minus sign makes the arc run clockwise: 0.25 gives -1440, a quarter turn.
        const double fill = std::clamp(*_value, 0.0, 1.0);
        painter.drawArc(box, 90 * 16, -static_cast<int>(fill * 360 * 16));
    } else {
        // At 250 ms into the turn this is 90 degrees, so the arc starts at three o'clock.
        const int turn = static_cast<int>(_clock.monotonicMs() % kTurnMs) * 360 / kTurnMs;
        painter.drawArc(box, (90 - turn) * 16, -kSpinArcDegrees * 16);
    }
}

}  // namespace korvid::overlays
