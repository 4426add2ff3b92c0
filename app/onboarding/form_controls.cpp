/*
 * Gives the form's rows one shared input path and paints the checkbox and button rows. The base
 * class turns activation keys and left clicks into `activate()`, which runs `_action`; a button
 * hands its callback straight to the base, while a checkbox row installs an action of its own that
 * flips the tick and then calls the caller.
 */
#include "app/onboarding/form_controls.h"

#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvid::onboarding {

FormControl::FormControl(QString text, std::function<void()> action, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _action(std::move(action))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_text);
}

void FormControl::activate()
{
    // Calling an empty std::function would throw, so a control without an action does nothing.
    if (_action)
        _action();
}

void FormControl::keyPressEvent(QKeyEvent* event)
{
    if (!glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // Leaves arrows and other keys to the parent, which walks the rows.
        event->ignore();
        return;
    }
    // Without this check a held key would keep flipping a checkbox.
    if (!event->isAutoRepeat())
        activate();
}

void FormControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void FormControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FormControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

FormCheckRow::FormCheckRow(QString title, bool checked, std::function<void(bool)> toggled, QWidget* parent)
    : FormControl(std::move(title), {}, parent), _checked(checked)
{
    // Set in the body because the action works on this row's own `_checked`; the base gets an
    // empty one first. The state flips before the callback runs, so a callback that reads
    // isChecked() sees the new value. Construction itself does not call `toggled`.
    _action = [this, toggled = std::move(toggled)] {
        _checked = !_checked;
        update();
        if (toggled)
            toggled(_checked);
    };
}

QSize FormCheckRow::sizeHint() const
{
    return {480, 40};
}

void FormCheckRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& look = theme.look(glaze::ThemeElement::ListRow, glaze::Theme::stateOf(this));
    theme.paintBox(painter, QRectF(rect()), look);
    const int side = 18;
    const QRect box(12, (height() - side) / 2, side, side);
    painter.setPen(QPen(look.foreground, 2));
    painter.setBrush(_checked ? theme.colours().accent : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 3, 3);
    if (_checked) {
        // Two strokes form the tick, placed relative to the box. In a row 40 px high they run from
        // (16, 19) to (19, 24) and up to (26, 15).
        painter.drawLine(box.left() + 4, box.center().y(), box.center().x() - 1, box.bottom() - 4);
        painter.drawLine(box.center().x() - 1, box.bottom() - 4, box.right() - 3, box.top() + 4);
    }
    painter.setFont(look.font);
    // The title starts 12 px after the box and stops 12 px before the row's right edge.
    painter.drawText(rect().adjusted(box.right() + 12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, _text);
}

FormButton::FormButton(QString label, std::function<void()> clicked, QWidget* parent)
    : FormControl(std::move(label), std::move(clicked), parent)
{
}

QSize FormButton::sizeHint() const
{
    // Leaves 24 px on each side of the label.
    return {fontMetrics().horizontalAdvance(_text) + 48, 40};
}

void FormButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& look = theme.look(glaze::ThemeElement::Button, glaze::Theme::stateOf(this));
    theme.paintBox(painter, QRectF(rect()), look);
    painter.setFont(look.font);
    painter.setPen(look.foreground);
    painter.drawText(rect(), Qt::AlignCenter, _text);
}

}  // namespace korvid::onboarding
