/*
 * Follows a left-button drag along the track that a subclass places. A press opens _drag, moves
 * replace its fraction, and the release closes it and emits released. While it is set, shownValue
 * prefers it to _value, so a setValue during a drag shows only afterwards.
 */
#include "app/overlays/bottom_sheet/track_control.h"

#include <QMouseEvent>

#include <algorithm>

namespace korvid::overlays {

TrackControl::TrackControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TrackControl::setValue(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (clamped == _value)
        return;
    _value = clamped;
    update();
}

double TrackControl::fractionAt(qreal x) const
{
    const QRectF track = trackRect();
    // Avoids a division by zero on a track without width.
    if (track.width() <= 0)
        return 0;
    return std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
}

void TrackControl::mousePressEvent(QMouseEvent* event)
{
    if (!_takesPointer || event->button() != Qt::LeftButton)
        return;
    _drag = fractionAt(event->position().x());
    update();
}

void TrackControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!_drag)
        return;
    _drag = fractionAt(event->position().x());
    update();
}

void TrackControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_drag || event->button() != Qt::LeftButton)
        return;
    const double fraction = releasedValue(fractionAt(event->position().x()));
    // Ended before the signal, so a setValue in the receiver is drawn at once; the control does
    // not store the released fraction itself.
    _drag.reset();
    update();
    Q_EMIT released(fraction);
}

void TrackControl::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void TrackControl::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

void TrackControl::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void TrackControl::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace korvid::overlays
