/*
 * Draws the header and the slider on top of TrackControl, which handles the pointer and holds the
 * value. The same trackRect places the painted track and measures the pointer, so the two agree.
 * The setters store and repaint; a new fraction leaves through the base class's released signal,
 * snapped by releasedValue.
 */
#include "app/overlays/bottom_sheet/timeshift_scrubber.h"

#include "glaze/ui/theme.h"

#include <QPainter>

#include <cmath>

namespace korvid::overlays {

namespace {

constexpr int kHeaderHeight = 14;
constexpr int kSliderHeight = 28;
constexpr int kThumbRadius = 8;
constexpr int kTrackHeight = 4;

}  // namespace

TimeshiftScrubber::TimeshiftScrubber(QWidget* parent) : TrackControl(parent)
{
    setFixedHeight(kHeaderHeight + kSliderHeight);
    // Starts at the live end.
    setValue(1);
}

void TimeshiftScrubber::setArchiveDays(qint64 days)
{
    _days = days;
    update();
}

void TimeshiftScrubber::setTimeshift(bool timeshift)
{
    if (timeshift == _timeshift)
        return;
    _timeshift = timeshift;
    update();
}

QRectF TimeshiftScrubber::trackRect() const
{
    // The thumb's radius of 8 plus 6 makes 14 pixels a side, so the thumb stays inside the focus
    // frame at both 0 and 1.
    const qreal inset = 6 + kThumbRadius;
    // The track's top is 14 + (28 - 4) / 2 = 26. A widget narrower than 28 pixels gets width 0
    // instead of a negative one, and fractionAt then answers 0.
    return QRectF(inset, kHeaderHeight + (kSliderHeight - kTrackHeight) / 2.0, std::max(0.0, width() - 2 * inset),
                  kTrackHeight);
}

double TimeshiftScrubber::releasedValue(double fraction) const
{
    // 0.376 becomes 37.6, then 38, then 0.38.
    return std::round(fraction * 100) / 100;
}

void TimeshiftScrubber::paintEvent(QPaintEvent*)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont header = font();
    header.setPointSize(10);
    painter.setFont(header);
    const QRectF top(0, 0, width(), kHeaderHeight);
    painter.setPen(colours.inactive);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("-%1d").arg(_days));
    header.setBold(true);
    painter.setFont(header);
    painter.setPen(_timeshift ? colours.warning : colours.inactive);
    painter.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter,
                     _timeshift ? QStringLiteral("TIMESHIFT") : QStringLiteral("ARCHIVE AVAILABLE"));
    painter.setPen(colours.danger);
    painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("LIVE"));

    const bool focused = hasFocus();
    const QRectF slider(1, kHeaderHeight, width() - 2, kSliderHeight - 1);
    if (focused) {
        painter.setPen(QPen(colours.info, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(slider, 8, 8);
    }
    // Focus wins over timeshift here, while the header's middle text keeps its timeshift colour.
    const QColor played = focused ? colours.info : _timeshift ? colours.warning : colours.inactive;
    QColor rest = colours.inactive;
    rest.setAlphaF(0.3F);
    const QRectF track = trackRect();
    const qreal thumbX = track.left() + track.width() * shownValue();
    painter.setPen(Qt::NoPen);
    painter.setBrush(rest);
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(played);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), thumbX - track.left(), track.height()), 2, 2);
    painter.drawEllipse(QPointF(thumbX, track.center().y()), kThumbRadius, kThumbRadius);
}

}  // namespace korvid::overlays
