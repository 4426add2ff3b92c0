/*
 * Looks up its theme and state at each paint, while setContent() takes the padding from the Normal
 * look once, when called.
 */
#include "glaze/ui/themed_box.h"

#include <QPainter>
#include <QVBoxLayout>

namespace glaze {

ThemedBox::ThemedBox(ThemeElement element, QWidget* parent) : QWidget(parent), _element(element)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ThemedBox::setContent(QWidget* content)
{
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    if (!column) {
        column = new QVBoxLayout(this);
        column->setSpacing(0);
    }
    // A repeated call refreshes the padding and adds the new content below the earlier one.
    column->setContentsMargins(Theme::of(this).look(_element).padding);
    column->addWidget(content);
}

void ThemedBox::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    theme.paintBox(painter, rect(), theme.look(_element, Theme::stateOf(this)));
}

void ThemedBox::focusInEvent(QFocusEvent* event)
{
    // The look depends on focus, so a change needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void ThemedBox::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace glaze
