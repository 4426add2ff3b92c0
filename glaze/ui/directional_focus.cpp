#include "glaze/ui/directional_focus.h"

#include "glaze/ui/focus_scope.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include <limits>
#include <optional>
#include <tuple>

namespace glaze {

namespace {

std::optional<FocusDirection> directionOf(int key)
{
    switch (key) {
        case Qt::Key_Left:
            return FocusDirection::Left;
        case Qt::Key_Right:
            return FocusDirection::Right;
        case Qt::Key_Up:
            return FocusDirection::Up;
        case Qt::Key_Down:
            return FocusDirection::Down;
        default:
            return std::nullopt;
    }
}

// How far `to` lies from `from` going in direction, as a sort key (smaller is nearer), or nothing when `to` does
// not lie beyond `from`'s edge in that direction. Widgets overlapping `from` across the direction come first
// (a row below in the same column before a diagonal one), then the gap along the direction, then the offset
// across it.
std::optional<std::tuple<int, int, int>> distance(const QRect& from, const QRect& to, FocusDirection direction)
{
    const bool horizontal = direction == FocusDirection::Left || direction == FocusDirection::Right;
    int gap = 0;
    switch (direction) {
        case FocusDirection::Left:
            gap = from.left() - (to.left() + to.width());
            break;
        case FocusDirection::Right:
            gap = to.left() - (from.left() + from.width());
            break;
        case FocusDirection::Up:
            gap = from.top() - (to.top() + to.height());
            break;
        case FocusDirection::Down:
            gap = to.top() - (from.top() + from.height());
            break;
    }
    if (gap < 0)
        return std::nullopt;
    const int fromStart = horizontal ? from.top() : from.left();
    const int fromEnd = horizontal ? from.top() + from.height() : from.left() + from.width();
    const int toStart = horizontal ? to.top() : to.left();
    const int toEnd = horizontal ? to.top() + to.height() : to.left() + to.width();
    const bool overlaps = toStart < fromEnd && fromStart < toEnd;
    const int offset = std::abs((toStart + toEnd) - (fromStart + fromEnd)) / 2;
    return std::tuple{overlaps ? 0 : 1, gap, offset};
}

// Scrolls every scroll area around `widget`, innermost first, until `widget` lies in its visible part: a neighbour
// found below the visible part would otherwise take the keys unseen.
void scrollIntoView(QWidget* widget)
{
    for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 0, 0);
    }
}

}  // namespace

DirectionalFocus::DirectionalFocus(QWidget* view, const Clock& clock)
    : _view(view), _repeat(std::make_unique<KeyRepeat>(clock))
{
    view->installEventFilter(this);
    if (view->window() != view)
        view->window()->installEventFilter(this);
    // Stock buttons move focus along the tab order on arrow keys; their arrows are ours instead.
    qApp->installEventFilter(this);
}

DirectionalFocus::~DirectionalFocus() = default;

bool DirectionalFocus::isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

QWidget* DirectionalFocus::focused() const
{
    if (!_view)
        return nullptr;
    QWidget* widget = _view->window()->focusWidget();
    return widget && _view->isAncestorOf(widget) ? widget : nullptr;
}

QRect DirectionalFocus::globalRect(const QWidget* widget) const
{
    return QRect(widget->mapTo(_view, QPoint(0, 0)), widget->size());
}

QWidget* DirectionalFocus::neighbour(const QWidget* from, FocusDirection direction) const
{
    if (!_view || !from)
        return nullptr;
    QWidget* scope = focus_scope::enclosing(from);
    if (!scope || !_view->isAncestorOf(scope))
        scope = _view;
    const QRect origin = globalRect(from);
    QWidget* best = nullptr;
    std::tuple<int, int, int> bestDistance{std::numeric_limits<int>::max(), 0, 0};
    for (QWidget* candidate : scope->findChildren<QWidget*>()) {
        if (candidate == from || !(candidate->focusPolicy() & Qt::TabFocus) || candidate->focusProxy() ||
            !candidate->isEnabled() || !candidate->isVisibleTo(_view) || isTextField(candidate))
            continue;
        const auto d = distance(origin, globalRect(candidate), direction);
        if (d && *d < bestDistance) {
            bestDistance = *d;
            best = candidate;
        }
    }
    return best;
}

bool DirectionalFocus::move(FocusDirection direction)
{
    QWidget* from = focused();
    QWidget* to = neighbour(from, direction);
    if (!to) {
        // At the edge the arrow still brings the focused control into view, which may have the keys unseen.
        if (from)
            scrollIntoView(from);
        return false;
    }
    to->setFocus(Qt::OtherFocusReason);
    scrollIntoView(to);
    Q_EMIT moved(from, to);
    return true;
}

bool DirectionalFocus::activateFocused()
{
    QWidget* widget = focused();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
        return true;
    }
    if (auto* activatable = dynamic_cast<Activatable*>(widget)) {
        activatable->activate();
        return true;
    }
    return false;
}

bool DirectionalFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _view) {
        if (event->type() == QEvent::KeyPress && _view && qobject_cast<QAbstractButton*>(watched) &&
            _view->isAncestorOf(static_cast<QWidget*>(watched))) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (const auto direction = directionOf(key->key());
                direction && !(key->modifiers() & ~Qt::KeypadModifier)) {
                _repeat->press(*key, [this, d = *direction] { move(d); });
                return true;
            }
        }
        // The window lost the keyboard: a held arrow's release will never come.
        if (_view && watched == _view->window() && event->type() == QEvent::WindowDeactivate)
            _repeat->stop();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Only keys that everything below the view left unhandled arrive here.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & ~Qt::KeypadModifier)
                break;
            if (const auto direction = directionOf(key->key())) {
                _repeat->press(*key, [this, d = *direction] { move(d); });
                return true;
            }
            if (isActivateKey(key->key()) && !key->isAutoRepeat())
                return activateFocused();
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (directionOf(key->key()))
                return _repeat->release(*key);
            break;
        }
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            _repeat->stop();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
