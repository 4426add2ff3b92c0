#include "app/widgets/dark_controls.h"

#include "glaze/ui/theme.h"

#include <QPalette>
#include <QScrollBar>

namespace korvid::widgets {

void paintDarkControls(QWidget* widget)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(widget).colours();
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight})
        palette.setColor(role, colours.surface.lighter(160));
    for (const QPalette::ColorRole role : {QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        palette.setColor(role, colours.divider);
    palette.setColor(QPalette::ButtonText, colours.onSurface);
    palette.setColor(QPalette::Highlight, colours.info);
    palette.setColor(QPalette::Disabled, QPalette::Button, colours.surface);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colours.muted);
    widget->setPalette(palette);
}

void paintDarkScrollBar(QScrollBar* bar)
{
    paintDarkControls(bar);
    QPalette palette = bar->palette();
    const glaze::Theme::Colours& colours = glaze::Theme::of(bar).colours();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, Qt::black);
    // A handle lighter than a button, so it shows on the black track; the arrows stay quiet.
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight})
        palette.setColor(role, colours.divider);
    for (const QPalette::ColorRole role : {QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        palette.setColor(role, colours.surface);
    palette.setColor(QPalette::ButtonText, colours.inactive);
    bar->setPalette(palette);
}

}  // namespace korvid::widgets
