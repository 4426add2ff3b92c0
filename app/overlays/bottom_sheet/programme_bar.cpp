/*
 * Paints a horizontal fill for the value that the track control base holds, with a text label to
 * its right. The setters only store state and ask for a repaint. The track's geometry is worked
 * out afresh from the label on each call, so a new label moves the track's end without any layout
 * step.
 */
#include "app/overlays/bottom_sheet/programme_bar.h"

#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::overlays {

namespace {

constexpr int kBarHeight = 10;
constexpr int kHeight = 22;
constexpr int kArrowSpace = 14;

}  // namespace

ProgrammeBar::ProgrammeBar(QWidget* parent) : TrackControl(parent)
{
    setFixedHeight(kHeight);
}

void ProgrammeBar::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    update();
}

void ProgrammeBar::setTimeshift(bool timeshift)
{
    if (timeshift == _timeshift)
        return;
    _timeshift = timeshift;
    update();
}

// Measures the label in bold with room for both arrows even when unfocused, so the track keeps its
// length when focus comes and goes.
int ProgrammeBar::labelWidth() const
{
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(_label) + 2 * kArrowSpace + 8;
}

QRectF ProgrammeBar::trackRect() const
{
    // With a width of 400 and a label 100 wide in bold, labelWidth() is 136 and the track runs
    // from x 4 to 260; the label then starts at 268. A bar too narrow for its label gets a track
    // of zero length, not a negative one.
    return QRectF(4, (height() - kBarHeight) / 2.0, std::max(0, width() - labelWidth() - 8), kBarHeight);
}

void ProgrammeBar::paintEvent(QPaintEvent*)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    if (focused) {
        painter.setPen(QPen(colours.info, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.divider);
    painter.drawRect(track);
    // The order decides: dragging wins over focus, and focus over timeshift.
    const QColor fill = isDragging() ? colours.info.lighter(150)
                        : focused    ? colours.info
                        : _timeshift ? colours.warning
                                     : colours.accent;
    painter.setBrush(fill);
    painter.drawRect(QRectF(track.left(), track.top(), track.width() * shownValue(), track.height()));

    QFont text = font();
    text.setBold(focused);
    painter.setFont(text);
    painter.setPen(focused ? colours.info : colours.dimText);
    const QRectF label(track.right() + 8, 0, width() - track.right() - 8, height());
    const QString shown = focused ? QStringLiteral("◀ %1 ▶").arg(_label) : _label;
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace korvid::overlays
