/*
 * Paints the action-card icons as vector shapes whose positions and sizes are fractions of the
 * given box, so one drawing serves different card sizes. paintLiveActionIcon saves the painter,
 * switches antialiasing on, picks a drawing by action and restores the painter. Some actions go to
 * a local helper here, the others to the shared painters paintVodIcon and paintStepArrow. The
 * local helpers set pen and brush and leave them changed, so they depend on that save and restore
 * around them.
 */
#include "app/overlays/bottom_sheet/live_action_icons.h"

#include "app/overlays/bottom_sheet/vod_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays {

namespace {

// A triangle pointing left (or right) with its tip at x, filling the box's middle height.
QPainterPath arrowHead(const QRectF& box, qreal tipX, qreal baseX)
{
    // The direction comes from the arguments alone: a tipX smaller than baseX points left, a
    // larger one right. The 0.22 margins make the base 56% of the height: in a box 100 high it
    // runs from 22 to 78, with the tip at 50.
    QPainterPath path;
    path.moveTo(tipX, box.center().y());
    path.lineTo(baseX, box.top() + box.height() * 0.22);
    path.lineTo(baseX, box.bottom() - box.height() * 0.22);
    path.closeSubpath();
    return path;
}

void paintDoubleBack(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The second tip starts at 0.5, exactly where the first base ends, so the two arrows touch;
    // 0.08 and 0.92 leave equal margins at the sides.
    painter.drawPath(arrowHead(box, box.left() + w * 0.08, box.left() + w * 0.5));
    painter.drawPath(arrowHead(box, box.left() + w * 0.5, box.left() + w * 0.92));
}

// A bar on the left and, right of it, a filled arrow (skip back) or an open chevron (to the first page).
void paintBarredBack(QPainter& painter, const QRectF& box, const QColor& colour, bool chevron)
{
    const qreal w = box.width();
    const qreal h = box.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The bar spans 22% to 78% of the height, the same as the base of arrowHead, so bar and arrow
    // line up at top and bottom.
    painter.drawRect(QRectF(box.left() + w * 0.2, box.top() + h * 0.22, w * 0.1, h * 0.56));
    if (!chevron) {
        painter.drawPath(arrowHead(box, box.left() + w * 0.34, box.left() + w * 0.8));
        return;
    }
    // The chevron is stroked with no brush, because filling an open path closes it and would turn
    // it into a solid triangle. The miter join keeps its tip sharp.
    painter.setPen(QPen(colour, w * 0.1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(box.left() + w * 0.72, box.top() + h * 0.24);
    path.lineTo(box.left() + w * 0.46, box.center().y());
    path.lineTo(box.left() + w * 0.72, box.bottom() - h * 0.24);
    painter.drawPath(path);
}

void paintScreen(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    const qreal h = box.height();
    painter.setPen(QPen(colour, w * 0.08));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(box.left() + w * 0.1, box.top() + h * 0.25, w * 0.8, h * 0.55), 2, 2);
    // Both aerial lines end at 24% of the height (0.5 - 0.26), just above the frame's top edge at
    // 25%, so they meet on the screen in a V.
    painter.drawLine(QPointF(box.left() + w * 0.35, box.top() + h * 0.08), box.center() - QPointF(0, h * 0.26));
    painter.drawLine(QPointF(box.left() + w * 0.65, box.top() + h * 0.08), box.center() - QPointF(0, h * 0.26));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(box.center() + QPointF(0, h * 0.03), w * 0.1, w * 0.1);
}

void paintClock(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    painter.setPen(QPen(colour, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Both radii come from the width, which keeps the face round. The hands are 0.24 and 0.18
    // long, well inside the 0.38 radius, and show three o'clock.
    painter.drawEllipse(box.center(), w * 0.38, w * 0.38);
    painter.drawLine(box.center(), box.center() - QPointF(0, w * 0.24));
    painter.drawLine(box.center(), box.center() + QPointF(w * 0.18, 0));
}

void paintHeart(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath heart;
    heart.moveTo(box.left() + w * 0.5, box.top() + h * 0.85);
    // The curve climbs from the bottom point round the left lobe to the notch at 30%, and the next
    // one mirrors it back down. The control points at -0.05 and 1.05 lie outside the box, but the
    // curves only bend towards them and stay inside.
    heart.cubicTo(box.left() - w * 0.05, box.top() + h * 0.45, box.left() + w * 0.2, box.top() + h * 0.02,
                  box.left() + w * 0.5, box.top() + h * 0.3);
    heart.cubicTo(box.left() + w * 0.8, box.top() + h * 0.02, box.left() + w * 1.05, box.top() + h * 0.45,
                  box.left() + w * 0.5, box.top() + h * 0.85);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(heart);
}

void paintTiles(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    // Two tiles of 0.34 with offsets 0.12 and 0.54 leave a gap of 0.08 and margins of 0.12 on both
    // sides. The vertical offsets use the width too, so the box has to be square for the tiles to
    // be centred.
    const qreal side = w * 0.34;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const qreal x : {0.12, 0.54})
        for (const qreal y : {0.12, 0.54})
            painter.drawRoundedRect(QRectF(box.left() + w * x, box.top() + w * y, side, side), 2, 2);
}

void paintBin(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    const qreal h = box.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRectF(box.left() + w * 0.18, box.top() + h * 0.2, w * 0.64, h * 0.1));
    // The handle reaches down to 22% and so overlaps the lid, which starts at 20%; no seam shows
    // between them.
    painter.drawRect(QRectF(box.left() + w * 0.4, box.top() + h * 0.12, w * 0.2, h * 0.1));
    QPainterPath can;
    can.moveTo(box.left() + w * 0.25, box.top() + h * 0.34);
    can.lineTo(box.left() + w * 0.75, box.top() + h * 0.34);
    can.lineTo(box.left() + w * 0.7, box.bottom() - h * 0.1);
    can.lineTo(box.left() + w * 0.3, box.bottom() - h * 0.1);
    can.closeSubpath();
    painter.drawPath(can);
}

}  // namespace

void paintLiveActionIcon(QPainter& painter, LiveAction action, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // There is no default label: an action without a case of its own draws nothing, so a new
    // LiveAction needs a case here.
    switch (action) {
        case LiveAction::Search:
            paintVodIcon(painter, VodIcon::Search, box, colour);
            break;
        case LiveAction::Rewind30s:
            paintStepArrow(painter, box, colour, false, QStringLiteral("30"));
            break;
        case LiveAction::Rewind2m:
            paintDoubleBack(painter, box, colour);
            break;
        case LiveAction::JumpBack75:
            paintBarredBack(painter, box, colour, true);
            break;
        case LiveAction::Forward30s:
            paintStepArrow(painter, box, colour, true, QStringLiteral("30"));
            break;
        // These two share one picture; JumpBack75 differs from them by its open chevron.
        case LiveAction::JumpBack25:
        case LiveAction::PreviousShow:
            paintBarredBack(painter, box, colour, false);
            break;
        case LiveAction::GoLive:
            paintScreen(painter, box, colour);
            break;
        case LiveAction::Position:
            paintClock(painter, box, colour);
            break;
        case LiveAction::StartOfShow:
            paintStepArrow(painter, box, colour, false, QString());
            break;
        case LiveAction::Favorite:
            paintHeart(painter, box, colour);
            break;
        case LiveAction::Audio:
            paintVodIcon(painter, VodIcon::Audio, box, colour);
            break;
        case LiveAction::CC:
            paintVodIcon(painter, VodIcon::Subtitles, box, colour);
            break;
        case LiveAction::MultiView:
            paintTiles(painter, box, colour);
            break;
        case LiveAction::ClearHistory:
            paintBin(painter, box, colour);
            break;
        case LiveAction::Settings:
            paintVodIcon(painter, VodIcon::Settings, box, colour);
            break;
    }
    painter.restore();
}

}  // namespace korvid::overlays
