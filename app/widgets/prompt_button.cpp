#include "app/widgets/prompt_button.h"

#include <QPainter>

namespace korvid::widgets {

PromptButton::PromptButton(const QString& text, glaze::ThemeElement element, QWidget* parent)
    : QPushButton(text, parent), _element(element)
{
    setFont(look().font);
}

void PromptButton::setChosen(bool chosen)
{
    if (chosen == _chosen)
        return;
    _chosen = chosen;
    update();
}

const glaze::ElementLook& PromptButton::look() const
{
    return glaze::Theme::of(this).look(_element, _chosen ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
}

QSize PromptButton::sizeHint() const
{
    const glaze::ElementLook& shown = look();
    const QFontMetrics metrics(font());
    const int frame = 2 * shown.borderWidth;
    return {metrics.horizontalAdvance(text()) + shown.padding.left() + shown.padding.right() + frame,
            metrics.height() + shown.padding.top() + shown.padding.bottom() + frame};
}

void PromptButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& shown = look();
    QPainter painter(this);
    theme.paintBox(painter, rect(), shown);
    painter.setFont(font());
    painter.setPen(shown.foreground);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace korvid::widgets
