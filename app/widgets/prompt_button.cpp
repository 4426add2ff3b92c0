/*
 * Sizes and paints a push button from a look chosen anew at each call. look turns the enabled and
 * chosen flags into a theme state, then asks the theme for the button's element or, without one,
 * dialogButtonLook. sizeHint and paintEvent both go through it, so measuring and drawing follow
 * the same state.
 */
#include "app/widgets/prompt_button.h"

#include <QPainter>

namespace korvid::widgets {

namespace {

constexpr int kTextPixels = 16;
const QMargins kPadding(16, 6, 16, 6);

glaze::ElementLook dialogButtonLook(const glaze::Theme::Colours& colours, glaze::ThemeState state)
{
    QFont font;
    font.setPixelSize(kTextPixels);
    // The states differ in colours alone; the measures stay equal, so moving the choice along a
    // row of buttons doesn't shift the layout.
    switch (state) {
        case glaze::ThemeState::Focused:
            return {colours.faintHighlight, colours.onSurface, colours.info, 2, 6, kPadding, font};
        case glaze::ThemeState::Disabled:
            return {Qt::transparent, colours.muted, Qt::transparent, 2, 6, kPadding, font};
        default:
            return {Qt::transparent, colours.onSurface, Qt::transparent, 2, 6, kPadding, font};
    }
}

}  // namespace

PromptButton::PromptButton(const QString& text, glaze::ThemeElement element, QWidget* parent)
    : PromptButton(text, std::optional(element), parent)
{
}

PromptButton::PromptButton(const QString& text, std::optional<glaze::ThemeElement> element, QWidget* parent)
    : QPushButton(text, parent), _element(element)
{
    // The font is taken from the look once, here. Measuring and painting read font(), so a font
    // set later on the button holds.
    setFont(look().font);
}

PromptButton* PromptButton::dialogButton(const QString& text, QWidget* parent)
{
    return new PromptButton(text, std::nullopt, parent);
}

void PromptButton::setChosen(bool chosen)
{
    if (chosen == _chosen)
        return;
    _chosen = chosen;
    update();
}

void PromptButton::setTextColour(const QColor& colour)
{
    _textColour = colour;
    update();
}

glaze::ElementLook PromptButton::look() const
{
    // Disabled comes first: a chosen button that is disabled doesn't look chosen.
    const glaze::ThemeState state = !isEnabled() ? glaze::ThemeState::Disabled
                                    : _chosen    ? glaze::ThemeState::Focused
                                                 : glaze::ThemeState::Normal;
    const glaze::Theme& theme = glaze::Theme::of(this);
    return _element ? theme.look(*_element, state) : dialogButtonLook(theme.colours(), state);
}

QSize PromptButton::sizeHint() const
{
    const glaze::ElementLook shown = look();
    const QFontMetrics metrics(font());
    const int frame = 2 * shown.borderWidth;
    // A text 50 px wide with 16 px padding on each side and a border width of 2 asks for 50 + 32 +
    // 4 = 86 px.
    return {metrics.horizontalAdvance(text()) + shown.padding.left() + shown.padding.right() + frame,
            metrics.height() + shown.padding.top() + shown.padding.bottom() + frame};
}

void PromptButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook shown = look();
    QPainter painter(this);
    theme.paintBox(painter, rect(), shown);
    painter.setFont(font());
    // The button's own colour gives way to the look's while disabled, so that the state stays
    // visible.
    painter.setPen(_textColour.isValid() && isEnabled() ? _textColour : shown.foreground);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace korvid::widgets
