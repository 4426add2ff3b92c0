/*
 * Measures and paints a text button from the theme's bar-button look. One flag picks the Focused
 * or the Normal look, and size, font and painting all go through the same lookup, so what is
 * measured matches what is drawn.
 */
#include "app/browse/bar_button.h"

#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::browse {

namespace {

const glaze::ElementLook& lookOf(const QWidget* widget, bool lit)
{
    return glaze::Theme::of(widget).look(glaze::ThemeElement::BarButton,
                                         lit ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
}

}  // namespace

BarButton::BarButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void BarButton::setLit(bool lit)
{
    if (lit == _lit)
        return;
    _lit = lit;
    // Padding and boldness may differ between the two looks, so the layout must ask sizeHint()
    // again; update() alone would repaint the new look in the old size.
    updateGeometry();
    update();
}

QFont BarButton::litFont() const
{
    QFont shown = font();
    // Family and point size stay the widget's own; the look decides boldness alone.
    shown.setBold(lookOf(this, _lit).font.bold());
    return shown;
}

QSize BarButton::sizeHint() const
{
    const QMargins padding = lookOf(this, _lit).padding;
    const QFontMetrics metrics(litFont());
    return {metrics.horizontalAdvance(text()) + padding.left() + padding.right(),
            metrics.height() + padding.top() + padding.bottom()};
}

void BarButton::paintEvent(QPaintEvent*)
{
    const glaze::ElementLook& look = lookOf(this, _lit);
    QPainter painter(this);
    painter.fillRect(rect(), look.background);
    painter.setFont(litFont());
    painter.setPen(look.foreground);
    painter.drawText(rect().marginsRemoved(look.padding), Qt::AlignCenter, text());
}

}  // namespace korvid::browse
