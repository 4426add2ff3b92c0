/*
 * Draws the views' icons and boxes by hand. The icon widget and symbolIcon share one painting
 * routine, so an icon looks alike on a card and on a button. That routine draws bars for the
 * signal icons and a text symbol for the rest, while the boxes start from the theme's card look
 * and change only what a tint needs.
 */
#include "app/coverage_views/coverage_widgets.h"

#include "glaze/ui/theme.h"

#include <QPainter>
#include <QPixmap>

namespace korvid::coverage_views {

namespace {

// 0 also means "not a signal icon", which sends paintIcon on to the text symbol.
int filledBars(CoverageIcon icon)
{
    switch (icon) {
        case CoverageIcon::SignalOneBar:
            return 1;
        case CoverageIcon::SignalTwoBars:
            return 2;
        case CoverageIcon::SignalFull:
            return 3;
        default:
            return 0;
    }
}

void paintIcon(QPainter& painter, const QRectF& area, CoverageIcon icon, const QColor& colour)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (const int filled = filledBars(icon); filled > 0) {
        // Three bars and two gaps of equal width make five parts: an area 20 wide has bars of 4 at
        // 0, 8 and 16. Their heights are one, two and three thirds of the area, measured up from
        // its bottom edge.
        const double bar = area.width() / 5;
        for (int i = 0; i < 3; ++i) {
            const double height = area.height() * (i + 1) / 3;
            const QRectF rect(area.left() + i * 2 * bar, area.bottom() - height, bar, height);
            QColor fill = colour;
            if (i >= filled)
                fill.setAlphaF(0.3F);
            painter.fillRect(rect, fill);
        }
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(area.height()));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, iconSymbol(icon));
}

}  // namespace

CoverageIconView::CoverageIconView(CoverageIcon icon, const QColor& colour, int size, QWidget* parent)
    : QWidget(parent), _icon(icon), _colour(colour)
{
    setFixedSize(size, size);
}

void CoverageIconView::setIcon(CoverageIcon icon, const QColor& colour)
{
    _icon = icon;
    _colour = colour;
    update();
}

void CoverageIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One pixel is kept free on each side, so a view of size 24 paints into 22 by 22.
    paintIcon(painter, QRectF(rect()).adjusted(1, 1, -1, -1), _icon, _colour);
}

CoverageCardFrame::CoverageCardFrame(QWidget* parent, const QColor& tint) : QFrame(parent), _tint(tint) {}

void CoverageCardFrame::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Card);
    // A default-constructed colour is invalid, which is how a frame without a tint keeps the
    // theme's card colours.
    if (_tint.isValid()) {
        look.background = _tint;
        look.background.setAlphaF(0.15F);
        look.border = _tint;
        look.borderWidth = 1;
    }
    look.radius = theme.radii().medium;
    theme.paintBox(painter, rect(), look);
}

QColor labelColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

QIcon symbolIcon(CoverageIcon icon, const QColor& colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(pixmap.rect()), icon, colour);
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace korvid::coverage_views
