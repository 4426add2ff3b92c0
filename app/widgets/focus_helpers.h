#pragma once

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace korvid::widgets {

// The keys every simple form handles alike: Up, Down and Back. GUI thread only.
namespace focus_helpers {

// The controls Up and Down walk: the visible, enabled widgets that take focus by Tab in the focus scope around
// `context` (its window when no scope holds it), in the scope's focus order.
[[nodiscard]] std::vector<QWidget*> scopeControls(const QWidget& context);

// Acts on key-down events only: a back key runs `onBack` (its repeats are taken and do nothing), the repeats of
// held arrows are left to the window's arrow-key focus; Down and Up move the focus to the next or previous control of
// scopeControls, staying at either end (from none, Down and Up both start at the first). Whether the key was one of
// these.
bool handleStandardKeyEvents(const QKeyEvent& event, QWidget& context, const std::function<void()>& onBack);

// Closes the page or dialog route `context` belongs to (never the home route).
void dismiss(const QWidget& context);

// Wraps `page` in the form shortcuts and returns it: the keys that the page and its controls leave unhandled get
// handleStandardKeyEvents with `dismiss` of the page as Back; what the shortcuts leave too goes on to the page's
// parents, as it would from the page itself. The page stays the widget it is (its route's widget), so a page may
// wrap itself when it is made.
QWidget* createShortcutsWidget(QWidget* page);

}  // namespace focus_helpers
}  // namespace korvid::widgets
