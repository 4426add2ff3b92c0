#include "app/widgets/focus_helpers.h"

#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace korvid::widgets::focus_helpers {

std::vector<QWidget*> scopeControls(const QWidget& context)
{
    QWidget* scope = glaze::focus_scope::enclosing(&context);
    if (!scope)
        scope = context.window();
    std::vector<QWidget*> controls;
    // The focus chain is a ring through the whole window: one round from the scope visits its descendants in order.
    for (QWidget* widget = scope->nextInFocusChain(); widget && widget != scope; widget = widget->nextInFocusChain()) {
        if (!scope->isAncestorOf(widget))
            continue;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled())
            controls.push_back(widget);
    }
    return controls;
}

bool handleStandardKeyEvents(const QKeyEvent& event, QWidget& context, const std::function<void()>& onBack)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    if (glaze::isBackKey(event, context.focusWidget())) {
        // A held back key goes back once, and its repeats go nowhere else either.
        if (!event.isAutoRepeat() && onBack)
            onBack();
        return true;
    }
    if (event.isAutoRepeat())
        return false;
    if (event.key() != Qt::Key_Down && event.key() != Qt::Key_Up)
        return false;
    const std::vector<QWidget*> controls = scopeControls(context);
    if (controls.empty())
        return true;
    const auto at = std::find(controls.begin(), controls.end(), context.window()->focusWidget());
    if (at == controls.end()) {
        controls.front()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const int step = event.key() == Qt::Key_Down ? 1 : -1;
    const auto index = std::distance(controls.begin(), at) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(controls.size()))
        controls[static_cast<std::size_t>(index)]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void dismiss(const QWidget& context)
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(&context)) {
        if (glaze::Route* route = navigator->routeOf(&context); route && route != navigator->home())
            navigator->removeRoute(route);
    }
}

namespace {

// The shortcuts around one page. An event filter sees a key before the page does, so it lets the page (and, through
// it, what its controls passed up) answer first and keeps only what the page left.
class FormShortcuts final : public QObject {
public:
    explicit FormShortcuts(QWidget* page) : QObject(page), _page(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != _page || event->type() != QEvent::KeyPress || _pageAnswering)
            return false;
        const QPointer<FormShortcuts> self(this);
        _pageAnswering = true;
        static_cast<QObject*>(_page)->event(event);
        if (!self)
            return true;  // the page went away with its key
        _pageAnswering = false;
        if (event->isAccepted())
            return true;
        if (handleStandardKeyEvents(*static_cast<QKeyEvent*>(event), *_page, [this] { dismiss(*_page); }))
            event->accept();
        // Taken either way: the page has answered. An event still ignored goes on to the page's parent.
        return true;
    }

private:
    QWidget* _page;
    bool _pageAnswering = false;
};

}  // namespace

QWidget* createShortcutsWidget(QWidget* page)
{
    new FormShortcuts(page);
    return page;
}

}  // namespace korvid::widgets::focus_helpers
