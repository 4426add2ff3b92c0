/*
 * Paints a media progress bar from one state struct and turns mouse input on it into fractions of
 * the bar's length. setState replaces the whole state, refits the fixed height and schedules a
 * repaint. Painting and hit testing both take the bar's rectangle from barRect, so what is drawn
 * and what is reported stay aligned. A left press opens a gesture that ends as a tap or a drag,
 * and hiding the widget cancels a running drag. The signals change nothing on screen by
 * themselves: the shown position moves only when setState is called again.
 */
#include "app/overlays/bottom_sheet/vod_progress_bar.h"

#include "glaze/ui/theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace korvid::overlays {

// The bar's colours, from the theme's roles: its frame and the played part in the focus blue (lighter while
// scrubbing), cached ranges in the controls' slate at half opacity (lighter in the kept end of a file).
struct BarColours {
    QColor frame;
    QColor played;
    QColor scrubbed;
    QColor cached;
    QColor cachedTail;
    QColor cacheText;
};

namespace {

BarColours barColours(const glaze::Theme& theme)
{
    const glaze::Theme::Colours& c = theme.colours();
    QColor cached = theme.look(glaze::ThemeElement::ControlButton).background;
    cached.setAlpha(128);
    // lighter() takes a percentage, so 140 means 1.4 times as bright.
    QColor tail = cached.lighter(140);
    tail.setAlpha(128);
    return {c.info, c.info, c.info.lighter(150), cached, tail, c.secondaryText};
}

constexpr int kFrameWidth = 2;
constexpr int kFrameRadius = 6;
constexpr int kFocusMargin = 8;
constexpr int kGapBelowBar = 5;
constexpr int kThumbWidth = 4;
constexpr int kMinPlayedWidth = 2;
constexpr int kCaptionPixels = 12;
constexpr int kTimePixels = 13;

QFont pixelFont(const QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    return font;
}

// durationMs must be at least 1; paintEvent returns before the bar is painted otherwise. A
// position of 90000 in 60000 ms gives 1.5 and is held to 1.0, and a negative position gives 0.
double clampedFraction(qint64 shownMs, qint64 durationMs)
{
    return std::clamp(static_cast<double>(shownMs) / static_cast<double>(durationMs), 0.0, 1.0);
}

}  // namespace

VodProgressBar::VodProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VodProgressBar"));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(wantedHeight());
}

void VodProgressBar::setState(VodBarState state)
{
    _state = std::move(state);
    // Duration, highlight and cache label all change the height, so it is worked out again for
    // each new state.
    setFixedHeight(wantedHeight());
    update();
}

int VodProgressBar::margin() const
{
    return _state.highlighted ? kFocusMargin : 0;
}

int VodProgressBar::hintHeight() const
{
    // The gap under the hint is part of this height; paintEvent takes it off again to get the
    // text's own box.
    return _state.highlighted ? QFontMetrics(pixelFont(this, kCaptionPixels)).height() + kGapBelowBar : 0;
}

// Adds up the same parts that paintEvent steps through from top to bottom, so a change to one
// needs the same change in the other. Without highlight and cache label, and with a 16 px time
// line, the sum is 12 + 5 + 16 = 33.
int VodProgressBar::wantedHeight() const
{
    if (_state.durationMs < 1)
        return kEmptyHeight;
    const int label = _state.cache.label ? QFontMetrics(pixelFont(this, kCaptionPixels)).height() : 0;
    const int times = QFontMetrics(pixelFont(this, kTimePixels)).height();
    return 2 * margin() + hintHeight() + kBarHeight + kGapBelowBar + label + times;
}

QRect VodProgressBar::barRect() const
{
    const int m = margin();
    // A widget narrower than its two margins would give a negative width (10 - 16 = -6), so the
    // width stops at 0.
    return {m, m + hintHeight(), std::max(0, width() - 2 * m), kBarHeight};
}

double VodProgressBar::fractionAt(int x) const
{
    const QRect bar = barRect();
    if (bar.width() <= 0)
        return 0.0;
    // With the bar at 8 and 200 px wide, x = 58 gives 0.25, and x = 300 gives 1.46, held to 1.0.
    return std::clamp(static_cast<double>(x - bar.left()) / bar.width(), 0.0, 1.0);
}

void VodProgressBar::paintEvent(QPaintEvent*)
{
    if (_state.durationMs < 1)
        return;
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::Theme::Colours& colours = theme.colours();
    const BarColours bar = barColours(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_state.highlighted) {
        painter.setPen(QPen(bar.frame, kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so half its width is kept inside the widget;
        // otherwise the outer half would be cut off.
        const qreal inset = kFrameWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFrameRadius, kFrameRadius);
        painter.setFont(pixelFont(this, kCaptionPixels));
        painter.setPen(colours.secondaryText);
        painter.drawText(QRect(margin(), margin(), barRect().width(), hintHeight() - kGapBelowBar), Qt::AlignCenter,
                         QStringLiteral("← → to scrub, ↓ for controls"));
    }
    const QRect area = barRect();
    paintBar(painter, area, bar);

    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a bar at 0 that is 12
    // high ends at 11, and the next line starts at 17.
    int y = area.bottom() + 1 + kGapBelowBar;
    if (_state.cache.label) {
        const QFont caption = pixelFont(this, kCaptionPixels);
        painter.setFont(caption);
        painter.setPen(bar.cacheText);
        const int h = QFontMetrics(caption).height();
        painter.drawText(QRect(area.left(), y, area.width(), h), Qt::AlignLeft | Qt::AlignVCenter, *_state.cache.label);
        y += h;
    }
    const QFont times = pixelFont(this, kTimePixels);
    painter.setFont(times);
    painter.setPen(colours.onSurface);
    // Both times share this row, one at each end.
    const QRect row(area.left(), y, area.width(), QFontMetrics(times).height());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, _state.shownText);
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, _state.durationText);
}

void VodProgressBar::paintBar(QPainter& painter, const QRect& bar, const BarColours& look) const
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    const qreal w = bar.width();
    const qreal radius = kBarHeight / 2.0;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(bar), radius, radius);
    // The rounded clip applies to the track, the played part and the cached ranges. restore()
    // lifts it before the thumb is drawn.
    painter.save();
    painter.setClipPath(rounded);
    painter.setPen(Qt::NoPen);
    painter.fillRect(bar, colours.divider);

    const qreal fraction = clampedFraction(_state.shownMs, _state.durationMs);
    const qreal playedRight = std::clamp(w * fraction, 0.0, w);
    // At least 2 px are filled, so the played part shows even at position 0.
    painter.fillRect(QRectF(bar.left(), bar.top(), std::max<qreal>(playedRight, kMinPlayedWidth), bar.height()),
                     _state.scrubbing ? look.scrubbed : look.played);
    // Ranges are painted over the played part, which shows through because their colours are half
    // transparent. On a 400 px bar a range from 0.25 to 0.5 starts at 100 and is 100 wide; an
    // empty or reversed range is skipped.
    for (const CachedSegment& segment : _state.cache.segments) {
        const qreal left = std::clamp(w * segment.start, 0.0, w);
        const qreal right = std::clamp(w * segment.end, 0.0, w);
        const qreal width = std::clamp(right - left, 0.0, w);
        if (width <= 0)
            continue;
        painter.fillRect(QRectF(bar.left() + left, bar.top(), width, bar.height()),
                         segment.inTail ? look.cachedTail : look.cached);
    }
    painter.restore();
    // The thumb is centred on the played edge but kept inside the bar: at the end of a 400 px bar
    // 398 becomes 396. The inner max keeps the upper bound from dropping below 0, since std::clamp
    // needs ordered bounds.
    const qreal thumbLeft = std::clamp(playedRight - kThumbWidth / 2.0, 0.0, std::max<qreal>(0, w - kThumbWidth));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.onSurface);
    painter.drawRoundedRect(QRectF(bar.left() + thumbLeft, bar.top(), kThumbWidth, bar.height()), 2, 2);
}

void VodProgressBar::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT pointerActivity();
    if (event->button() != Qt::LeftButton)
        return;
    _pressX = qRound(event->position().x());
    _dragging = false;
}

void VodProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    // _pressX holds a value only from a left press until its release or a hide, so other moves are
    // ignored.
    if (!_pressX)
        return;
    Q_EMIT pointerActivity();
    const int x = qRound(event->position().x());
    // Small jitter during a press still counts as a tap. Once the distance is reached the gesture
    // stays a drag, even if the pointer returns to where it began, and dragStarted goes out before
    // the first dragMoved.
    if (!_dragging && std::abs(x - *_pressX) >= QApplication::startDragDistance()) {
        _dragging = true;
        Q_EMIT dragStarted();
    }
    if (_dragging)
        Q_EMIT dragMoved(fractionAt(x));
}

void VodProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressX || event->button() != Qt::LeftButton)
        return;
    Q_EMIT pointerActivity();
    // The gesture is cleared before the signal goes out, so a slot that hides this widget does not
    // make hideEvent report the finished drag as cancelled.
    const bool dragged = _dragging;
    _pressX.reset();
    _dragging = false;
    if (dragged)
        Q_EMIT dragEnded();
    else
        Q_EMIT tapped(fractionAt(qRound(event->position().x())));
}

// A drag cut off by hiding ends with dragCancelled instead of dragEnded, while a press that had
// not become a drag is dropped without a signal.
void VodProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    const bool dragged = _dragging;
    _pressX.reset();
    _dragging = false;
    if (dragged)
        Q_EMIT dragCancelled();
}

}  // namespace korvid::overlays
