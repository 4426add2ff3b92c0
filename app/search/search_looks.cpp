/*
 * Builds the search screen's looks from the theme. Each look starts from a theme element or an
 * empty look and has parts replaced, with the padding and the text size shared so that rows,
 * titles and buttons match. Nothing is stored, so each call reflects the theme it is given.
 */
#include "app/search/search_looks.h"

namespace korvid::search {

namespace {

constexpr int kTextPixels = 14;

QMargins rowPadding(const glaze::Theme& theme)
{
    // The order is left, top, right, bottom: large at the sides, medium above and below.
    return {theme.spacing().large, theme.spacing().medium, theme.spacing().large, theme.spacing().medium};
}

QFont textFont(const glaze::Theme& theme, bool bold)
{
    QFont font = theme.font(glaze::ThemeElement::Text);
    // Replaces the theme font's own size and keeps its family.
    font.setPixelSize(kTextPixels);
    font.setBold(bold);
    return font;
}

}  // namespace

glaze::ElementLook searchRowLook(const glaze::Theme& theme, bool highlighted)
{
    glaze::ElementLook look = theme.look(glaze::ThemeElement::ColumnRow,
                                         highlighted ? glaze::ThemeState::Selected : glaze::ThemeState::Normal);
    look.padding = rowPadding(theme);
    look.font = textFont(theme, false);
    return look;
}

glaze::ElementLook clearHistoryRowLook(const glaze::Theme& theme, bool highlighted)
{
    // Starts from the normal row even when highlighted, so only the background changes under the
    // cursor.
    glaze::ElementLook look = searchRowLook(theme, false);
    if (highlighted)
        look.background = theme.look(glaze::ThemeElement::TrackRow, glaze::ThemeState::Focused).background;
    look.foreground = theme.colours().alert;
    return look;
}

glaze::ElementLook sectionTitleLook(const glaze::Theme& theme)
{
    glaze::ElementLook look;
    look.background = theme.colours().surface;
    look.foreground = theme.colours().onSurface;
    look.padding = rowPadding(theme);
    look.font = textFont(theme, true);
    return look;
}

glaze::ElementLook filterButtonLook(const glaze::Theme& theme, bool on, bool focused)
{
    // Off: the filter screens' grey row; on: the blue of a focused menu row, solid under the cursor.
    glaze::ElementLook look = theme.look(glaze::ThemeElement::FilterRow,
                                         on && focused ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
    // A focused button that is on already has its Focused look from above.
    if (on && !focused)
        look.background = theme.look(glaze::ThemeElement::MenuRow, glaze::ThemeState::Focused).background;
    if (!on)
        look.foreground = theme.colours().dimText;
    // The border marks the focus whether the filter is on or off, so a focused button that is off
    // keeps its background.
    if (focused) {
        look.border = theme.colours().focus;
        look.borderWidth = theme.sizes().focusRingWidth;
    }
    look.radius = theme.radii().large;
    look.padding = rowPadding(theme);
    look.font = textFont(theme, focused);
    return look;
}

QColor searchPanelColour(const glaze::Theme& theme)
{
    return theme.colours().dimPage;
}

}  // namespace korvid::search
