/*
 * Recolours one scroll bar by overwriting palette roles with black and three theme colours; the
 * style still draws the shapes.
 */
#include "app/widgets/dark_scroll_bar.h"

#include "glaze/ui/theme.h"

#include <QPalette>
#include <QScrollBar>

namespace korvid::widgets {

void paintDarkScrollBar(QScrollBar* bar)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(bar).colours();
    QPalette palette = bar->palette();
    // No colour group is given, here or below, so a disabled bar takes the same colours.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight})
        palette.setColor(role, colours.divider);
    for (const QPalette::ColorRole role : {QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        palette.setColor(role, colours.surface);
    palette.setColor(QPalette::ButtonText, colours.inactive);
    bar->setPalette(palette);
}

}  // namespace korvid::widgets
