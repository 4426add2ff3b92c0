/*
 * Sorts keys into back and OK through plain switches that keep no state. For an event, isBackKey
 * asks isTextField about the target and passes the answer to the key-code overload.
 */
#include "glaze/ui/keys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace glaze {

bool isBackKey(int key, bool inTextField)
{
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
            return true;
        case Qt::Key_Backspace:
            return !inTextField;
        default:
            return false;
    }
}

bool isBackKey(const QKeyEvent& event, const QWidget* target)
{
    return isBackKey(event.key(), isTextField(target));
}

bool isActivateKey(int key, SpaceKey space)
{
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            return true;
        case Qt::Key_Space:
            return space == SpaceKey::Activates;
        default:
            return false;
    }
}

bool isTextField(const QWidget* widget)
{
    // With no target widget there is no text to edit, so Backspace then means back.
    if (!widget)
        return false;
    // The combo box's own editable flag decides: Backspace on one with a fixed list returns false
    // here and so goes back.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace glaze
