/*
 * Holds a table of looks indexed by element and state, and paints or styles widgets from it.
 * buildLooks() derives the table from the colours, spacing and radii, then calls buildListLooks()
 * and buildPromptLooks() for the remaining elements; it runs at construction and again on
 * setColours(). A parallel table of flags records which states have a look of their own, and
 * look() reads it to decide on the fallback. Painters fetch the theme with of(), pick a look,
 * often through stateOf(), and hand it to paintBox(), while apply() copies the colours and font
 * into a stock widget's palette once.
 */
#include "glaze/ui/theme.h"

#include "glaze/ui/ui_kit.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace glaze {

namespace {

// The enum values are the table's indices, so their order and the final Count must match the array
// sizes. Count itself is not a valid argument, and no range is checked here.
int index(ThemeElement element)
{
    return static_cast<int>(element);
}

int index(ThemeState state)
{
    return static_cast<int>(state);
}

// Sizes are in pixels, so text keeps its proportion to the paddings and radii, which are pixels
// too.
QFont sizedFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

Theme::Theme()
{
    // The member initialisers have already filled the colours and sizes that the looks are derived
    // from.
    buildLooks();
}

const Theme& Theme::of(const QWidget* widget)
{
    if (UiKit* kit = UiKit::of(widget))
        return kit->theme();
    // A widget outside any window with a kit (not placed yet) gets the default look. The default is constant,
    // so sharing it between windows shares no state.
    static const Theme fallback;
    return fallback;
}

// Rebuilds the whole table from the current colours. It must be able to run repeatedly, because
// setColours() calls it on a table that is already filled.
void Theme::buildLooks()
{
    // Clearing the flags makes states that are not set again below fall back to Normal, even if
    // setLook() had given them a look.
    for (auto& row : _hasLook)
        row.fill(false);
    const Colours& c = _colours;
    const auto set = [this](ThemeElement element, ThemeState state, ElementLook look) {
        _looks[index(element)][index(state)] = std::move(look);
        _hasLook[index(element)][index(state)] = true;
    };
    // The focused box is a lighter surface with a ring: lighter(160) multiplies the brightness by
    // 1.6, so the default grey of 33 becomes about 53. The padding equals that of the unfocused
    // control below, so contents need not move when focus changes.
    const ElementLook focusedBox{c.surface.lighter(160),
                                 c.onSurface,
                                 c.focus,
                                 _sizes.focusRingWidth,
                                 _radii.medium,
                                 QMargins(_spacing.large, _spacing.medium, _spacing.large, _spacing.medium),
                                 sizedFont(16)};
    const ElementLook disabledText{Qt::transparent, c.muted, Qt::transparent, 0, 0, {}, sizedFont(16)};

    set(ThemeElement::Page, ThemeState::Normal,
        {Qt::transparent, c.onSurface, Qt::transparent, 0, 0, {}, sizedFont(16)});
    set(ThemeElement::Text, ThemeState::Normal,
        {Qt::transparent, c.onSurface, Qt::transparent, 0, 0, {}, sizedFont(16)});
    set(ThemeElement::Text, ThemeState::Disabled, disabledText);
    set(ThemeElement::Title, ThemeState::Normal,
        {Qt::transparent, c.onSurface, Qt::transparent, 0, 0, {}, sizedFont(32, true)});
    set(ThemeElement::Caption, ThemeState::Normal,
        {Qt::transparent, c.muted, Qt::transparent, 0, 0, {}, sizedFont(12)});

    const ElementLook control{
        c.surface,       c.onSurface,
        Qt::transparent, 0,
        _radii.medium,   QMargins(_spacing.large, _spacing.medium, _spacing.large, _spacing.medium),
        sizedFont(16)};
    // These four share their looks in all three states. They get no Selected look, so asking for
    // one returns Normal.
    for (ThemeElement element :
         {ThemeElement::Button, ThemeElement::ListRow, ThemeElement::Card, ThemeElement::TextField}) {
        set(element, ThemeState::Normal, control);
        set(element, ThemeState::Focused, focusedBox);
        // Only the text colour differs when disabled; background, padding and font stay those of
        // the control.
        ElementLook disabled = control;
        disabled.foreground = c.muted;
        set(element, ThemeState::Disabled, disabled);
    }
    set(ThemeElement::Drawer, ThemeState::Normal,
        {c.surface, c.onSurface, Qt::transparent, 0, 0, QMargins(0, _spacing.large, 0, _spacing.large), sizedFont(16)});
    set(ThemeElement::BottomSheet, ThemeState::Normal,
        {c.sheet, c.onSurface, Qt::transparent, 0, 0,
         QMargins(_spacing.large, _spacing.large, _spacing.large, _spacing.large), sizedFont(16)});
    set(ThemeElement::Dialog, ThemeState::Normal,
        {c.surface, c.onSurface, Qt::transparent, 0, _radii.large,
         QMargins(_spacing.huge, _spacing.huge, _spacing.huge, _spacing.huge), sizedFont(16)});
    set(ThemeElement::SnackBar, ThemeState::Normal,
        {QColor(50, 50, 50), c.onSurface, Qt::transparent, 0, _radii.small,
         QMargins(_spacing.large, 14, _spacing.large, 14), sizedFont(14)});
    set(ThemeElement::Toast, ThemeState::Normal,
        {QColor(40, 40, 40, 230), c.onSurface, Qt::transparent, 0, _radii.medium, QMargins(18, 10, 18, 10),
         sizedFont(14)});
    buildListLooks();
    buildPromptLooks();
}

// The looks of the keyboard-driven lists and grids: each row paints its own state, the cursor included.
void Theme::buildListLooks()
{
    const Colours& c = _colours;
    const auto set = [this](ThemeElement element, ThemeState state, ElementLook look) {
        setLook(element, state, look);
    };
    // No size is set, so these rows use the application's default font size, unlike the elements
    // built with sizedFont(). Focus is shown by the bold weight as well as by colour.
    const QFont plain;
    QFont bold;
    bold.setBold(true);

    set(ThemeElement::ColumnRow, ThemeState::Normal, {Qt::transparent, c.onSurface, {}, 0, 0, {}, plain});
    set(ThemeElement::ColumnRow, ThemeState::Focused, {c.danger, c.onSurface, {}, 0, 0, {}, bold});
    // The constructor takes alpha as an integer from 0 to 255, so the fraction is set separately;
    // 0.9 comes to about 230.
    QColor blueGrey(96, 125, 139);
    blueGrey.setAlphaF(0.9f);
    set(ThemeElement::ColumnRow, ThemeState::Selected, {blueGrey, c.onSurface, {}, 0, 0, {}, bold});

    set(ThemeElement::MenuRow, ThemeState::Normal, {Qt::transparent, c.onSurface, {}, 0, 0, {}, plain});
    set(ThemeElement::MenuRow, ThemeState::Focused,
        {QColor(33, 150, 243, 77), c.onSurface, {}, 0, 0, {}, bold});  // blue at 30 %

    set(ThemeElement::FilterRow, ThemeState::Normal,
        {QColor(50, 50, 50), c.onSurface, Qt::transparent, 0, _radii.medium, {}, plain});
    set(ThemeElement::FilterRow, ThemeState::Focused,
        {QColor(33, 150, 243), c.onSurface, QColor(144, 202, 249), 2, _radii.medium, {}, bold});

    set(ThemeElement::PosterCard, ThemeState::Normal,
        {c.surface, QColor(255, 255, 255, 200), Qt::transparent, 0, _radii.medium, {}, plain});
    set(ThemeElement::PosterCard, ThemeState::Focused, {c.surface, c.accent, c.accent, 3, _radii.medium, {}, bold});

    set(ThemeElement::BarButton, ThemeState::Normal,
        {Qt::transparent, c.onSurface, Qt::transparent, 0, 0, QMargins(12, 6, 12, 6), plain});
    set(ThemeElement::BarButton, ThemeState::Focused,
        {Qt::transparent, c.accent, Qt::transparent, 0, 0, QMargins(12, 6, 12, 6), bold});

    set(ThemeElement::TrackRow, ThemeState::Normal, {Qt::transparent, c.onSurface, c.inactive, 2, 0, {}, plain});
    // An alpha of 77 out of 255 is about 30 %, so what lies under the row shows through, while the
    // border keeps the full colour.
    QColor redShade = c.danger;
    redShade.setAlpha(77);
    set(ThemeElement::TrackRow, ThemeState::Focused, {redShade, c.onSurface, c.danger, 2, 0, {}, bold});

    set(ThemeElement::Panel, ThemeState::Normal, {QColor(38, 38, 38), c.onSurface, Qt::transparent, 0, 12, {}, plain});
    set(ThemeElement::Heading, ThemeState::Normal,
        {Qt::transparent, c.onSurface, Qt::transparent, 0, 0, {}, sizedFont(20, true)});
    set(ThemeElement::PageHeader, ThemeState::Normal,
        {QColor(22, 27, 34), c.onSurface, Qt::transparent, 0, 0, QMargins(14, 14, 14, 14), sizedFont(20, true)});

    set(ThemeElement::OverlayPanel, ThemeState::Normal,
        {QColor(30, 30, 30, 245), c.onSurface, Qt::transparent, 0, 12, {}, plain});

    set(ThemeElement::ControlBar, ThemeState::Normal,
        {QColor(0, 0, 0, 170), c.onSurface, Qt::transparent, 0, 12, QMargins(16, 10, 16, 10), plain});
    // The border is 2 px wide in every state and transparent unless focused. paintBox() insets the
    // box by the border width, so a constant width keeps the button's fill from changing size when
    // the frame appears.
    const QColor slate(84, 110, 122);
    set(ThemeElement::ControlButton, ThemeState::Normal, {slate, c.onSurface, Qt::transparent, 2, 8, {}, bold});
    set(ThemeElement::ControlButton, ThemeState::Focused, {slate, c.onSurface, c.onSurface, 2, 8, {}, bold});
    set(ThemeElement::ControlButton, ThemeState::Disabled, {c.inactive, c.onSurface, Qt::transparent, 2, 8, {}, bold});

    set(ThemeElement::SheetCard, ThemeState::Normal,
        {QColor(38, 50, 56, 204), c.onSurface, Qt::transparent, 0, _radii.small, {}, plain});
    set(ThemeElement::SheetCard, ThemeState::Focused,
        {QColor(33, 150, 243), c.onSurface, QColor(255, 193, 7), 2, _radii.small, {}, plain});
}

// The looks of what shows over the video or asks the user: the multi-view tiles, prompts and alerts.
void Theme::buildPromptLooks()
{
    const Colours& c = _colours;
    const QFont plain;
    // VideoTile gets no Normal look here. Unless setLook() adds one, look() returns the
    // ElementLook defaults for it: a transparent background and no border, so an idle tile draws
    // no box.
    setLook(ThemeElement::VideoTile, ThemeState::Focused, {Qt::transparent, c.onSurface, c.focus, 3, 0, {}, plain});
    setLook(ThemeElement::VideoTile, ThemeState::Selected,
            {Qt::transparent, c.onSurface, QColor(255, 255, 0), 2, 0, {}, plain});

    setLook(ThemeElement::PromptPanel, ThemeState::Normal,
            {QColor(20, 20, 24, 240), c.onSurface, Qt::transparent, 0, 12, {}, plain});
    const QMargins buttonPadding(16, 6, 16, 6);
    setLook(ThemeElement::AcceptButton, ThemeState::Normal,
            {QColor(165, 42, 39), c.onSurface, Qt::transparent, 2, 6, buttonPadding, sizedFont(16)});
    setLook(ThemeElement::AcceptButton, ThemeState::Focused,
            {c.error, c.onSurface, c.onSurface, 2, 6, buttonPadding, sizedFont(16)});
    // Focus turns the grey from text colour into background, and the text takes the onSurface
    // colour. The border stays transparent in both states.
    const QColor grey(128, 128, 128);
    setLook(ThemeElement::DeclineButton, ThemeState::Normal,
            {Qt::transparent, grey, Qt::transparent, 2, 6, buttonPadding, sizedFont(16)});
    setLook(ThemeElement::DeclineButton, ThemeState::Focused,
            {grey, c.onSurface, Qt::transparent, 2, 6, buttonPadding, sizedFont(16)});
    setLook(ThemeElement::Placeholder, ThemeState::Normal,
            {QColor(44, 44, 50), c.onSurface, Qt::transparent, 0, 6, {}, plain});

    setLook(ThemeElement::QuestionAlert, ThemeState::Normal,
            {QColor(48, 48, 48), c.onSurface, Qt::transparent, 0, 0, {}, plain});
    // The scrim comes from the colours and so follows setColours(); the literal colours in these
    // alerts stay the same under any palette.
    setLook(ThemeElement::ConfirmAlert, ThemeState::Normal,
            {c.dialogScrim, QColor(224, 224, 224), Qt::transparent, 0, 0, {}, plain});
    setLook(ThemeElement::InfoAlert, ThemeState::Normal, {Qt::white, Qt::black, Qt::transparent, 0, 0, {}, plain});
}

const ElementLook& Theme::look(ThemeElement element, ThemeState state) const
{
    // For example, a Caption asked for Focused has no flag set and gets its Normal look.
    if (_hasLook[index(element)][index(state)])
        return _looks[index(element)][index(state)];
    return _looks[index(element)][index(ThemeState::Normal)];
}

// Disabled wins over focus, and a widget counts as disabled when its parent is. Selected is never
// returned, since a widget cannot tell it by itself: a list that needs it must ask look() for it.
// The widget must not be null.
ThemeState Theme::stateOf(const QWidget* widget)
{
    if (!widget->isEnabled())
        return ThemeState::Disabled;
    if (widget->hasFocus() || (widget->focusProxy() && widget->focusProxy()->hasFocus()))
        return ThemeState::Focused;
    return ThemeState::Normal;
}

// The change lasts until the next setColours(), which rewrites the built-in looks and clears the
// flags. Custom looks have to be set again after it.
void Theme::setLook(ThemeElement element, ThemeState state, const ElementLook& look)
{
    _looks[index(element)][index(state)] = look;
    _hasLook[index(element)][index(state)] = true;
}

// Replaces the full set of colours, so a caller changing one should start from a copy of
// colours(). Nothing is repainted here, and widgets styled earlier by apply() keep their old
// palette until it is called again.
void Theme::setColours(const Colours& colours)
{
    _colours = colours;
    buildLooks();
}

void Theme::paintBox(QPainter& painter, const QRectF& rect, const ElementLook& look) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of it would fall outside rect. With a border of 2, a
    // 100 by 40 rect gives a 98 by 38 box at offset 1, and the stroke exactly reaches the edges.
    const qreal inset = look.borderWidth / 2.0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, look.radius, look.radius);
    painter.fillPath(path, look.background);
    // Both tests matter: a look built with {} as its border holds an invalid colour whose alpha
    // reads 255, and only its zero width keeps a frame off.
    if (look.borderWidth > 0 && look.border.alpha() > 0) {
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.drawPath(path);
    }
    painter.restore();
}

// Copies the looks as they are now; the palette does not follow later focus or theme changes by
// itself.
void Theme::apply(QWidget* widget, ThemeElement element) const
{
    const ElementLook& normal = look(element);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, normal.foreground);
    palette.setColor(QPalette::Text, normal.foreground);
    palette.setColor(QPalette::ButtonText, normal.foreground);
    palette.setColor(QPalette::Window, normal.background);
    palette.setColor(QPalette::Base, normal.background);
    palette.setColor(QPalette::Button, normal.background);
    // Stock widgets paint selected items with Highlight. An element without a Focused look gets
    // its Normal background here.
    palette.setColor(QPalette::Highlight, look(element, ThemeState::Focused).background);
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // calls above or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, look(element, ThemeState::Disabled).foreground);
    palette.setColor(QPalette::Disabled, QPalette::Text, look(element, ThemeState::Disabled).foreground);
    widget->setPalette(palette);
    widget->setFont(normal.font);
}

void Theme::fillOpaque(QWidget* page) const
{
    // Without this flag a child widget does not paint its Window colour, and the palette change
    // below would have no visible effect.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colours().background);
    page->setPalette(palette);
}

}  // namespace glaze
