/*
 * Draws the control pictures with plain QPainter shapes, sized mostly as fractions of the given
 * box so that they scale with it. One entry point saves the painter, turns on antialiasing, picks
 * the drawing by icon and restores the painter at the end. The helpers change pen, brush and font
 * freely and rely on that restore. The circular step arrow can also be called directly, and then
 * its caller keeps the changed painter state and chooses the antialiasing.
 */
#include "app/overlays/bottom_sheet/vod_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace korvid::overlays {

namespace {

// Draws eight teeth 45 degrees apart and then a ring over their inner ends. In a box 100 wide the
// teeth run from 30 to 42 off the centre, and the ring's 10-wide stroke covers 25 to 35, so the
// two join. Both radii come from the width, so the gear stays round in a box that is not square.
void paintGear(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const QPointF c = box.center();
    const qreal outer = box.width() * 0.42;
    const qreal inner = box.width() * 0.3;
    // Flat caps end each tooth exactly at the outer radius; round or square ones would lengthen it
    // by half the pen width.
    painter.setPen(QPen(colour, box.width() * 0.12, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0);
        painter.drawLine(c + QPointF(qCos(a), qSin(a)) * inner, c + QPointF(qCos(a), qSin(a)) * outer);
    }
    painter.setPen(QPen(colour, box.width() * 0.1));
    // Clears whatever brush the painter carried, which would otherwise fill the gear's middle.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, inner, inner);
}

// Stop is a ring with a solid square in the icon colour; the others are a solid disc with a black
// glyph on it. An icon that is neither Stop nor Pause ends up as the play triangle.
void paintInCircle(QPainter& painter, const QRectF& box, const QColor& colour, VodIcon icon)
{
    const QRectF disc = box.adjusted(2, 2, -2, -2);
    // On a disc 100 wide and high the glyph is 38 by 40, with its centre 1 to the right of the
    // disc's.
    const QRectF glyph =
        disc.adjusted(disc.width() * 0.32, disc.height() * 0.3, -disc.width() * 0.3, -disc.height() * 0.3);
    if (icon == VodIcon::Stop) {
        painter.setPen(QPen(colour, box.width() * 0.07));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(glyph);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(disc);
    painter.setBrush(Qt::black);
    if (icon == VodIcon::Pause) {
        // Two bars of 0.35 leave a gap of 0.3 of the glyph's width between them.
        const qreal bar = glyph.width() * 0.35;
        painter.drawRect(QRectF(glyph.left(), glyph.top(), bar, glyph.height()));
        painter.drawRect(QRectF(glyph.right() - bar, glyph.top(), bar, glyph.height()));
        return;
    }
    QPainterPath play;
    // The triangle's upright edge starts a tenth of the glyph's width in, while its point stays on
    // the glyph's right edge.
    play.moveTo(glyph.topLeft() + QPointF(glyph.width() * 0.1, 0));
    play.lineTo(glyph.right(), glyph.center().y());
    play.lineTo(glyph.bottomLeft() + QPointF(glyph.width() * 0.1, 0));
    play.closeSubpath();
    painter.drawPath(play);
}

}  // namespace

void paintVodIcon(QPainter& painter, VodIcon icon, const QRectF& box, const QColor& colour)
{
    // Pairs with the restore after the switch, so each case has to leave by break; a return here
    // would leave the painter's state stack unbalanced.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal line = w * 0.09;
    switch (icon) {
        case VodIcon::Movie: {
            const QRectF film = box.adjusted(w * 0.1, h * 0.2, -w * 0.1, -h * 0.2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRoundedRect(film, 3, 3);
            painter.setBrush(Qt::black);
            for (int i = 0; i < 4; ++i) {
                // The holes start at 0.1, 0.33, 0.56 and 0.79 of the film's width and are 0.1
                // wide, so the last ends at 0.89, inside the film.
                const qreal x = film.left() + film.width() * (0.1 + i * 0.23);
                painter.drawRect(QRectF(x, film.top() + 2, film.width() * 0.1, film.height() * 0.15));
                painter.drawRect(
                    QRectF(x, film.bottom() - 2 - film.height() * 0.15, film.width() * 0.1, film.height() * 0.15));
            }
            break;
        }
        case VodIcon::Menu:
            painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap));
            for (const qreal y : {0.3, 0.5, 0.7})
                painter.drawLine(QPointF(box.left() + w * 0.2, box.top() + h * y),
                                 QPointF(box.right() - w * 0.2, box.top() + h * y));
            break;
        case VodIcon::Search:
            painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(box.left() + w * 0.18, box.top() + h * 0.18, w * 0.45, h * 0.45));
            // The lens has its centre at 0.405 and a radius of 0.225, so its rim crosses the
            // diagonal near 0.564; starting the handle at 0.56 makes the two touch.
            painter.drawLine(QPointF(box.left() + w * 0.56, box.top() + h * 0.56),
                             QPointF(box.right() - w * 0.18, box.bottom() - h * 0.18));
            break;
        case VodIcon::Rewind:
            // The number is fixed text in the picture, so it has to be changed along with the step
            // it stands for.
            paintStepArrow(painter, box, colour, false, QStringLiteral("10"));
            break;
        case VodIcon::FastForward:
            paintStepArrow(painter, box, colour, true, QStringLiteral("30"));
            break;
        case VodIcon::Play:
        case VodIcon::Pause:
        case VodIcon::Stop:
            paintInCircle(painter, box, colour, icon);
            break;
        case VodIcon::Audio: {
            painter.setPen(QPen(colour, line));
            painter.drawLine(QPointF(box.left() + w * 0.6, box.top() + h * 0.2),
                             QPointF(box.left() + w * 0.6, box.top() + h * 0.7));
            painter.drawLine(QPointF(box.left() + w * 0.6, box.top() + h * 0.2),
                             QPointF(box.left() + w * 0.78, box.top() + h * 0.32));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // The note's head reaches from 0.33 to 0.63 of the width and so covers the foot of the
            // stem at 0.6.
            painter.drawEllipse(QPointF(box.left() + w * 0.48, box.top() + h * 0.72), w * 0.15, h * 0.11);
            break;
        }
        case VodIcon::Subtitles: {
            const QRectF frame = box.adjusted(w * 0.1, h * 0.22, -w * 0.1, -h * 0.22);
            painter.setPen(QPen(colour, line * 0.8));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, 4, 4);
            QFont font = painter.font();
            // QFont accepts only pixel sizes above zero, so a tiny box is held at 1; the same
            // guard is used for the step arrow's mark.
            font.setPixelSize(qMax(1, qRound(h * 0.3)));
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(frame, Qt::AlignCenter, QStringLiteral("CC"));
            break;
        }
        case VodIcon::Settings:
            paintGear(painter, box, colour);
            break;
        case VodIcon::NextEpisode: {
            QPainterPath triangle;
            triangle.moveTo(box.left() + w * 0.2, box.top() + h * 0.25);
            triangle.lineTo(box.left() + w * 0.62, box.center().y());
            triangle.lineTo(box.left() + w * 0.2, box.bottom() - h * 0.25);
            triangle.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(triangle);
            // The bar starts at 0.66, leaving a gap of 0.04 after the triangle's point, and has
            // the triangle's height.
            painter.drawRect(QRectF(box.left() + w * 0.66, box.top() + h * 0.25, w * 0.12, h * 0.5));
            break;
        }
    }
    painter.restore();
}

void paintStepArrow(QPainter& painter, const QRectF& box, const QColor& colour, bool forward, const QString& mark)
{
    const QRectF ring =
        box.adjusted(box.width() * 0.12, box.height() * 0.12, -box.width() * 0.12, -box.height() * 0.12);
    painter.setPen(QPen(colour, box.width() * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt measures angles counterclockwise from three o'clock, in sixteenths of a degree. Forward
    // runs from 60 degrees through 300 to three o'clock, leaving the gap at the upper right; back
    // is its mirror image, from 120 degrees clockwise to nine o'clock. The arrowhead sits at the
    // end where the arc starts.
    const int start = forward ? 60 : 120;
    const int span = forward ? 300 : -300;
    painter.drawArc(ring, start * 16, span * 16);
    // A quarter of the ring's width is half its radius, and cos 60° is 0.5, so the head is level
    // sideways with the arc's start.
    const QPointF tip(ring.center().x() + (forward ? 1 : -1) * ring.width() * 0.25, ring.top());
    const qreal head = box.width() * 0.14;
    QPainterPath arrow;
    arrow.moveTo(tip + QPointF(forward ? head : -head, 0));
    arrow.lineTo(tip + QPointF(0, -head));
    arrow.lineTo(tip + QPointF(0, head));
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(arrow);
    QFont font = painter.font();
    font.setPixelSize(qMax(1, qRound(box.height() * 0.3)));
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which was switched off for the arrowhead; without this line the
    // mark would not appear.
    painter.setPen(colour);
    painter.drawText(ring, Qt::AlignCenter, mark);
}

}  // namespace korvid::overlays
