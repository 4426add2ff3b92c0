/*
 * Stores the scope mark as a dynamic property on the widget and finds scopes by walking up the
 * parents.
 */
#include "glaze/ui/focus_scope.h"

#include <QVariant>
#include <QWidget>

namespace glaze::focus_scope {

namespace {
constexpr const char* kProperty = "glazeFocusScope";
}

void mark(QWidget* widget, bool scope)
{
    widget->setProperty(kProperty, scope);
}

bool isScope(const QWidget* widget)
{
    // An unmarked widget yields an invalid QVariant, which converts to false.
    return widget->property(kProperty).toBool();
}

QWidget* enclosing(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (isScope(w))
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

}  // namespace glaze::focus_scope
