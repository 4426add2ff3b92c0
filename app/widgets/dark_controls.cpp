/*
 * Recolours Qt controls through their palettes and leaves the drawing of the shapes to the style.
 * The paintDark functions turn theme colours into a ControlColours set, and paintControls maps
 * that set onto palette roles. An invalid colour means no change, so a caller fills in only what
 * it needs.
 */
#include "app/widgets/dark_controls.h"

#include "glaze/ui/theme.h"

#include <QAbstractItemView>
#include <QPalette>
#include <QScrollBar>

#include <initializer_list>

namespace korvid::widgets {

namespace {

// Setting a role without a colour group changes its active, inactive and disabled entries
// together.
void setRoles(QPalette& palette, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour)
{
    if (!colour.isValid())
        return;
    for (const QPalette::ColorRole role : roles)
        palette.setColor(role, colour);
}

// The ground and text stay invalid here, so a widget painted with this set keeps its own
// background and text colours.
ControlColours darkControls(const glaze::Theme::Colours& colours)
{
    // A factor of 160 multiplies the brightness by 1.6: a grey of 40 becomes 64, while pure black
    // would stay black.
    const QColor face = colours.surface.lighter(160);
    return {.buttonFace = face,
            .buttonLabel = colours.onSurface,
            .bevelLight = face,
            .bevelDark = colours.divider,
            .highlight = colours.info,
            .disabledFace = colours.surface,
            .disabledLabel = colours.muted};
}

}  // namespace

void paintControls(QWidget* widget, const ControlColours& colours)
{
    // Starting from the current palette keeps the roles that are not named below.
    QPalette palette = widget->palette();
    setRoles(palette, {QPalette::Window, QPalette::Base, QPalette::AlternateBase}, colours.ground);
    setRoles(palette, {QPalette::WindowText, QPalette::Text}, colours.text);
    setRoles(palette, {QPalette::Button}, colours.buttonFace);
    setRoles(palette, {QPalette::ButtonText}, colours.buttonLabel);
    setRoles(palette, {QPalette::Light, QPalette::Midlight}, colours.bevelLight);
    setRoles(palette, {QPalette::Mid, QPalette::Dark, QPalette::Shadow}, colours.bevelDark);
    setRoles(palette, {QPalette::Highlight}, colours.highlight);
    // After the roles of every state, which would overwrite them.
    if (colours.disabledFace.isValid())
        palette.setColor(QPalette::Disabled, QPalette::Button, colours.disabledFace);
    if (colours.disabledLabel.isValid())
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, colours.disabledLabel);
    widget->setPalette(palette);
}

void paintDarkControls(QWidget* widget)
{
    paintControls(widget, darkControls(glaze::Theme::of(widget).colours()));
}

void paintDarkScrollBar(QScrollBar* bar)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(bar).colours();
    ControlColours shown = darkControls(colours);
    shown.ground = Qt::black;
    // A handle lighter than a button, so it shows on the black track, in every state; the arrows stay quiet.
    shown.buttonFace = shown.bevelLight = colours.divider;
    shown.bevelDark = colours.surface;
    shown.buttonLabel = colours.inactive;
    // Clearing both makes paintControls skip its disabled steps, so the disabled entries keep the
    // handle and arrow colours just set for every state.
    shown.disabledFace = shown.disabledLabel = QColor();
    paintControls(bar, shown);
}

void paintDarkTable(QAbstractItemView* view)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(view).colours();
    // The header's sections take the button roles and their edges the bevels'.
    paintControls(view, {.ground = Qt::black,
                         .text = colours.onSurface,
                         .buttonFace = colours.surface,
                         .buttonLabel = colours.onSurface,
                         .bevelLight = colours.divider,
                         .bevelDark = colours.divider});
    // The bars get palettes of their own, since the view's button face is meant for the header
    // sections and would otherwise colour the handles.
    paintDarkScrollBar(view->verticalScrollBar());
    paintDarkScrollBar(view->horizontalScrollBar());
}

}  // namespace korvid::widgets
