#pragma once

class QWidget;

namespace glaze {

// Focus scopes: a widget marked as a scope keeps directional focus moves (arrow keys) among its own
// descendants, so a drawer's or a sheet's focus never wanders onto the page under it. Scopes nest; the innermost
// one around the focused widget bounds the search. Drawers, sheets and dialogs are scopes of their own.
namespace focus_scope {

void mark(QWidget* widget, bool isScope = true);
[[nodiscard]] bool isScope(const QWidget* widget);
// The innermost scope that holds widget (widget itself when it is one), or null.
[[nodiscard]] QWidget* enclosing(const QWidget* widget);

}  // namespace focus_scope

// A control that Return/Enter activates when it has focus (buttons are activated without it).
class Activatable {
public:
    virtual ~Activatable() = default;
    virtual void activate() = 0;
};

}  // namespace glaze
