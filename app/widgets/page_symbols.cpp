/*
 * Draws small line pictures with QPainter, each laid out in fractions of a square's side so that
 * the same numbers serve at any size. paintPageSymbol fits the largest centred square into the
 * caller's box, sets a round-capped pen and no brush, and passes the square to the drawing code of
 * the symbol. Helpers that need filled parts change the pen or brush inside their own save and
 * restore, so outlines drawn afterwards keep the shared settings. pageSymbolIcon runs the same
 * path over transparent pixmaps of several sizes and gathers them in one icon.
 */
#include "app/widgets/page_symbols.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>

namespace korvid::widgets {

namespace {

// Shared by both television pictures, so that the play triangle stays centred on the screen it
// belongs to. For a box of side 100 at the origin the screen runs from (8, 30) to (92, 82).
QRectF televisionScreen(const QRectF& box)
{
    const qreal w = box.width();
    return {box.left() + w * 0.08, box.top() + w * 0.3, w * 0.84, w * 0.52};
}

// A screen on a stand, with two aerials.
void paintTelevision(QPainter& painter, const QRectF& box, qreal line)
{
    const qreal w = box.width();
    const QRectF screen = televisionScreen(box);
    painter.drawRoundedRect(screen, w * 0.06, w * 0.06);
    const QPointF top(box.center().x(), screen.top());
    // Both aerials start at the middle of the screen's top edge and end 0.1 of the side below the
    // box's top (0.3 - 0.2).
    painter.drawLine(top, top + QPointF(-w * 0.18, -w * 0.2));
    painter.drawLine(top, top + QPointF(w * 0.18, -w * 0.2));
    // Strokes lie centred on their path, so the screen's edge and the stand each take half a line
    // of this distance and half a line stays clear between them.
    const qreal foot = screen.bottom() + line * 1.5;
    painter.drawLine(QPointF(box.left() + w * 0.3, foot), QPointF(box.left() + w * 0.7, foot));
}

// The television with a play triangle on its screen: what is on now.
void paintLiveTelevision(QPainter& painter, const QRectF& box, qreal line, const QColor& colour)
{
    paintTelevision(painter, box, line);
    const QRectF screen = televisionScreen(box);
    // Half the triangle's height: for a side of 100 the screen is 52 high and h is 11.44. The pen
    // stays on, so the filled triangle also gets a rounded rim.
    const qreal h = screen.height() * 0.22;
    const QPointF centre = screen.center();
    painter.save();
    painter.setBrush(colour);
    painter.drawPolygon(
        QPolygonF({centre + QPointF(-h * 0.8, -h), centre + QPointF(-h * 0.8, h), centre + QPointF(h * 1.0, 0)}));
    painter.restore();
}

// Three lines of a list.
void paintPlaylist(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    for (int row = 0; row < 3; ++row) {
        // The rows lie at 0.3, 0.5 and 0.7 of the side, which puts the middle one at the centre of
        // the square.
        const qreal y = box.top() + w * (0.3 + 0.2 * row);
        painter.drawLine(QPointF(box.left() + w * 0.15, y), QPointF(box.right() - w * 0.15, y));
    }
}

QPainterPath cloudOutline(const QRectF& box)
{
    const qreal w = box.width();
    QPainterPath cloud;
    // The union of the puffs: the outline only, not where they overlap.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QRectF(box.left() + w * 0.1, box.top() + w * 0.42, w * 0.34, w * 0.3));
    cloud.addEllipse(QRectF(box.left() + w * 0.26, box.top() + w * 0.26, w * 0.4, w * 0.4));
    cloud.addEllipse(QRectF(box.left() + w * 0.54, box.top() + w * 0.4, w * 0.34, w * 0.32));
    // Fills the hollows between the puffs and gives the cloud a flat base at 0.72 of the side, the
    // height at which the left and right puffs end too.
    cloud.addRect(QRectF(box.left() + w * 0.27, box.top() + w * 0.5, w * 0.45, w * 0.22));
    // Merges the overlapping shapes into one outline. Stroked as they are, each ellipse and the
    // rectangle would show in full inside the cloud.
    return cloud.simplified();
}

// A globe with its meridian and parallels; `wide` adds the outer meridians of a network's globe.
void paintGlobe(QPainter& painter, const QRectF& box, bool wide)
{
    const qreal w = box.width();
    const QRectF ball = box.adjusted(w * 0.12, w * 0.12, -w * 0.12, -w * 0.12);
    painter.drawEllipse(ball);
    painter.drawLine(QPointF(ball.left(), ball.center().y()), QPointF(ball.right(), ball.center().y()));
    // Taking 0.3 of the width off each side leaves an ellipse of full height and 0.4 of the ball's
    // width.
    painter.drawEllipse(ball.adjusted(ball.width() * 0.3, 0, -ball.width() * 0.3, 0));
    if (wide) {
        // At this height the circle reaches about 0.315 of the side from its middle and the lines
        // stop at 0.30, so they meet the rim without sticking out of it.
        const qreal y = ball.height() * 0.22;
        painter.drawLine(QPointF(ball.left() + w * 0.08, ball.top() + y),
                         QPointF(ball.right() - w * 0.08, ball.top() + y));
        painter.drawLine(QPointF(ball.left() + w * 0.08, ball.bottom() - y),
                         QPointF(ball.right() - w * 0.08, ball.bottom() - y));
    } else {
        painter.drawLine(QPointF(ball.center().x(), ball.top()), QPointF(ball.center().x(), ball.bottom()));
    }
}

// A film frame with perforated edges.
void paintFilm(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    const QRectF strip(box.left() + w * 0.18, box.top() + w * 0.12, w * 0.64, w * 0.76);
    painter.drawRect(strip);
    // The edge columns are 0.14 of the side wide, which centres a hole of 0.06 between margins of
    // 0.04.
    painter.drawLine(QPointF(strip.left() + w * 0.14, strip.top()), QPointF(strip.left() + w * 0.14, strip.bottom()));
    painter.drawLine(QPointF(strip.right() - w * 0.14, strip.top()), QPointF(strip.right() - w * 0.14, strip.bottom()));
    painter.save();
    // Without this the outline pen, at 0.07 of the side, would more than double the width of each
    // hole.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal hole = w * 0.06;
    for (int row = 0; row < 4; ++row) {
        // For a side of 100 the strip is 76 high and the holes start 10.64, 28.88, 47.12 and 65.36
        // below its top; the last ends at 71.36, still inside the strip.
        const qreal y = strip.top() + strip.height() * (0.14 + 0.24 * row);
        painter.drawRect(QRectF(strip.left() + w * 0.04, y, hole, hole));
        painter.drawRect(QRectF(strip.right() - w * 0.04 - hole, y, hole, hole));
    }
    painter.restore();
}

// A clock face at ten past ten.
void paintClock(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    const QRectF face = box.adjusted(w * 0.12, w * 0.12, -w * 0.12, -w * 0.12);
    painter.drawEllipse(face);
    const QPointF centre = face.center();
    painter.drawLine(centre, centre + QPointF(0, -w * 0.26));
    // y grows downwards, so this shorter hand points right and below the centre, about 119 degrees
    // clockwise from the upright one.
    painter.drawLine(centre, centre + QPointF(w * 0.18, w * 0.1));
}

// A cog wheel: a hub, a rim and eight teeth.
void paintCog(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    const QPointF centre = box.center();
    painter.drawEllipse(centre, w * 0.12, w * 0.12);
    const qreal rim = w * 0.26;
    painter.drawEllipse(centre, rim, rim);
    for (int tooth = 0; tooth < 8; ++tooth) {
        // fromPolar builds the line from the origin, so it has to be moved to the centre. The
        // tooth then starts at 0.26 / 0.4 = 0.65 of the spoke, right on the rim, and leaves the
        // space between hub and rim empty.
        const QLineF spoke = QLineF::fromPolar(w * 0.4, tooth * 45.0).translated(centre);
        painter.drawLine(QLineF(spoke.pointAt(rim / spoke.length()), spoke.p2()));
    }
}

// A circled "i".
void paintInformation(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    painter.drawEllipse(box.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1));
    const qreal x = box.center().x();
    // The stem starts well below the dot, which ends at 0.36 of the side, because the round cap
    // reaches half a line further up.
    painter.drawLine(QPointF(x, box.top() + w * 0.45), QPointF(x, box.top() + w * 0.7));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(x, box.top() + w * 0.3), w * 0.06, w * 0.06);
    painter.restore();
}

// Three bars of a chart on its base line.
void paintStatistics(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    const qreal base = box.top() + w * 0.85;
    painter.drawLine(QPointF(box.left() + w * 0.12, base), QPointF(box.right() - w * 0.12, base));
    const qreal heights[] = {0.3, 0.6, 0.45};
    for (int bar = 0; bar < 3; ++bar) {
        const qreal x = box.left() + w * (0.28 + 0.22 * bar);
        // Bars start 0.1 of the side above the base line, more than the two half strokes between
        // them take, so the caps don't run into it. The tallest ends at 0.85 - 0.7 = 0.15 of the
        // side.
        painter.drawLine(QPointF(x, base - w * 0.1), QPointF(x, base - w * (0.1 + heights[bar])));
    }
}

// Three drives stacked, each with its light.
void paintStorage(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const qreal w = box.width();
    for (int drive = 0; drive < 3; ++drive) {
        // The units start at 0.14, 0.39 and 0.64 of the side and are 0.2 high, so the lowest ends
        // at 0.84.
        const QRectF unit(box.left() + w * 0.12, box.top() + w * (0.14 + 0.25 * drive), w * 0.76, w * 0.2);
        painter.drawRoundedRect(unit, w * 0.04, w * 0.04);
        // Saved and restored on each pass, since the next unit's outline needs the pen back and
        // the brush off.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(unit.left() + w * 0.14, unit.center().y()), w * 0.04, w * 0.04);
        painter.restore();
    }
}

// An arrow down into a tray: something new to take in.
void paintUpdate(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    const qreal x = box.center().x();
    const QPointF tip(x, box.top() + w * 0.62);
    painter.drawLine(QPointF(x, box.top() + w * 0.14), tip);
    painter.drawLine(tip, tip + QPointF(-w * 0.18, -w * 0.18));
    painter.drawLine(tip, tip + QPointF(w * 0.18, -w * 0.18));
    const qreal floor = box.top() + w * 0.84;
    // An open polyline, not a polygon, so the tray has no line across its top.
    painter.drawPolyline(
        QPolygonF({QPointF(box.left() + w * 0.14, box.top() + w * 0.64), QPointF(box.left() + w * 0.14, floor),
                   QPointF(box.right() - w * 0.14, floor), QPointF(box.right() - w * 0.14, box.top() + w * 0.64)}));
}

}  // namespace

void paintPageSymbol(QPainter& painter, PageSymbol symbol, const QRectF& box, const QColor& colour)
{
    const qreal side = std::min(box.width(), box.height());
    // A box of 40 by 20 gives a side of 20 and a square that starts 10 from the left, so the
    // picture is never stretched.
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The floor of 1.5 keeps small pictures legible: a side of 16 would give 1.12, while 48 gives
    // 3.36.
    const qreal line = std::max(1.5, side * 0.07);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
        case PageSymbol::Television:
            paintTelevision(painter, square, line);
            break;
        case PageSymbol::LiveTelevision:
            paintLiveTelevision(painter, square, line, colour);
            break;
        case PageSymbol::Playlist:
            paintPlaylist(painter, square);
            break;
        case PageSymbol::Cloud:
            painter.drawPath(cloudOutline(square));
            break;
        case PageSymbol::Language:
            paintGlobe(painter, square, true);
            break;
        case PageSymbol::Globe:
            paintGlobe(painter, square, false);
            break;
        case PageSymbol::Film:
            paintFilm(painter, square, colour);
            break;
        case PageSymbol::History:
            paintClock(painter, square);
            break;
        case PageSymbol::Settings:
            paintCog(painter, square);
            break;
        case PageSymbol::Information:
            paintInformation(painter, square, colour);
            break;
        case PageSymbol::Statistics:
            paintStatistics(painter, square);
            break;
        case PageSymbol::Storage:
            paintStorage(painter, square, colour);
            break;
        case PageSymbol::Update:
            paintUpdate(painter, square);
            break;
    }
    painter.restore();
}

QIcon pageSymbolIcon(PageSymbol symbol)
{
    QIcon icon;
    // Each size is drawn afresh, so small icons get the minimum line width instead of a thinned
    // copy of a large one.
    for (const int side : {16, 22, 24, 32, 48}) {
        QPixmap picture(side, side);
        // A new pixmap's content is undefined until it is filled.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintPageSymbol(painter, symbol, QRectF(picture.rect()), Qt::white);
        // Ends painting before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace korvid::widgets
