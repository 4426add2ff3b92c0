#include "glaze/ui/navigator.h"

#include "glaze/clock.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/modal_barrier.h"
#include "glaze/ui/theme.h"
#include "glaze/ui/ui_kit.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <coroutine>
#include <stdexcept>

namespace glaze {

namespace detail {

// The result of a route and the coroutines waiting for it. They are resumed synchronously when the route
// finishes, so an awaiting caller continues before anything else happens in the window.
struct RouteResult {
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;

    void complete(const QVariant& result)
    {
        done = true;
        value = result;
        std::vector<std::coroutine_handle<>> resumed;
        resumed.swap(waiters);
        for (std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }
};

struct RouteResultAwaiter {
    std::shared_ptr<RouteResult> state;

    [[nodiscard]] bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    QVariant await_resume() const { return state->value; }
};

}  // namespace detail

namespace {

const QString kHomeName = QStringLiteral("/");

// The first control of a route that can take focus from the keyboard, or null.
QWidget* firstFocusable(QWidget* root)
{
    if (root->focusPolicy() & Qt::TabFocus)
        return root;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(root) &&
            !child->focusProxy())
            return child;
    }
    return nullptr;
}

void giveFocusTo(QWidget* root)
{
    if (QWidget* target = firstFocusable(root))
        target->setFocus(Qt::OtherFocusReason);
    else
        root->setFocus(Qt::OtherFocusReason);
}

// The modal barrier of a dialog route: it covers the view, holds the dialog centred, eats pointer input outside
// it and pops the route on such a click when the dialog is dismissible. Keys the dialog leaves unhandled go up
// to the view, never to the page below.
class DialogBarrier final : public ModalBarrier {
public:
    DialogBarrier(QWidget* view, QWidget* content, Navigator& navigator, const DialogOptions& options)
        : ModalBarrier(view, nullptr), _content(content), _navigator(&navigator), _options(options)
    {
        setObjectName(QStringLiteral("GlazeDialogBarrier"));
        setFill(options.barrierColour.isValid() ? options.barrierColour : Theme::of(view).colours().barrier);
        setFillsLayer(true);
        focus_scope::mark(this);
        content->setParent(this);
        content->show();
        if (options.placement == DialogPlacement::BottomSheet) {
            if (const UiKit* kit = UiKit::of(view)) {
                _clock = &kit->clock();
                _slideStartMs = _clock->nowMs();
            }
        }
        placeBox();
    }

    Route* route = nullptr;

protected:
    QWidget* box() const override { return _content; }
    void pressedOutside() override
    {
        if (_options.barrierDismissible && _navigator && route)
            _navigator->removeRoute(route);
    }
    void placeBox() override
    {
        if (!_content)
            return;
        const QSize size = _content->sizeHint().expandedTo(_content->minimumSize()).boundedTo(this->size());
        if (_options.placement == DialogPlacement::Centre) {
            _content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
            return;
        }
        const int sheetHeight = size.height();
        _content->setGeometry(0, height() - sheetHeight + slideOffset(sheetHeight), width(), sheetHeight);
    }

private:
    // How far below its docked place the sheet still is: all of it at the start, easing out to none.
    int slideOffset(int sheetHeight)
    {
        if (!_clock)
            return 0;
        const std::int64_t elapsed = _clock->nowMs() - _slideStartMs;
        if (elapsed >= kSheetSlideMs) {
            _clock = nullptr;
            return 0;
        }
        const double left = 1.0 - static_cast<double>(elapsed) / kSheetSlideMs;
        _clock->singleShot(kSlideStepMs, this, [this] { placeBox(); });
        return static_cast<int>(sheetHeight * left * left);
    }

    static constexpr int kSlideStepMs = 16;

    QPointer<QWidget> _content;
    QPointer<Navigator> _navigator;
    DialogOptions _options;
    const Clock* _clock = nullptr;  // while the sheet rises
    std::int64_t _slideStartMs = 0;
};

}  // namespace

Route::Route(QString name, RouteKind kind, QVariant arguments, QWidget* widget, QObject* parent)
    : QObject(parent),
      _name(std::move(name)),
      _kind(kind),
      _arguments(std::move(arguments)),
      _widget(widget),
      _result(std::make_shared<detail::RouteResult>())
{
}

Navigator::Navigator(QWidget* view) : _view(view)
{
    view->installEventFilter(this);
}

Navigator::~Navigator()
{
    // Whoever awaits a route gets its null result; nothing is shown any more.
    std::vector<Route*> routes;
    routes.swap(_stack);
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        Route* route = *it;
        if (!route->_finished) {
            route->_finished = true;
            Q_EMIT route->finished(QVariant());
            route->_result->complete(QVariant());
        }
    }
}

Navigator* Navigator::of(const QWidget* widget)
{
    UiKit* kit = UiKit::of(widget);
    return kit ? &kit->navigator() : nullptr;
}

Route* Navigator::setHome(QWidget* page)
{
    while (!_stack.empty())
        finish(_stack.back(), {});
    auto* route = new Route(kHomeName, RouteKind::Page, {}, page, this);
    route->_ownerPage = page;
    route->_frame = page;
    focus_scope::mark(page);
    _stack.push_back(route);
    Q_EMIT routePushed(route, nullptr);
    return route;
}

Route* Navigator::home() const
{
    return _stack.empty() ? nullptr : _stack.front();
}

void Navigator::defineRoute(const QString& name, RouteKind kind, Builder builder, DialogOptions options)
{
    _table.insert(name, Definition{kind, std::move(builder), options});
}

Route* Navigator::pushNamedRoute(const QString& name, const QVariant& arguments)
{
    const auto found = _table.constFind(name);
    if (found == _table.constEnd())
        throw std::invalid_argument("no route named " + name.toStdString());
    QWidget* widget = found->builder(arguments);
    if (!widget)
        throw std::invalid_argument("the route " + name.toStdString() + " built nothing");
    auto* route = new Route(name, found->kind, arguments, widget, this);
    return push(route, found->options);
}

Route* Navigator::pushPageRoute(QWidget* page, const QString& name, const QVariant& arguments)
{
    return push(new Route(name, RouteKind::Page, arguments, page, this), {});
}

Route* Navigator::pushDialogRoute(QWidget* content, DialogOptions options, const QString& name)
{
    return push(new Route(name, RouteKind::Dialog, {}, content, this), options);
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString& name, const QVariant& arguments)
{
    return result(pushNamedRoute(name, arguments));
}

QCoro::Task<QVariant> Navigator::pushPage(QWidget* page, const QString& name, const QVariant& arguments)
{
    return result(pushPageRoute(page, name, arguments));
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget* content, DialogOptions options, const QString& name)
{
    return result(pushDialogRoute(content, options, name));
}

QCoro::Task<QVariant> Navigator::result(Route* route)
{
    if (!route)
        co_return QVariant();
    // The state outlives the route, which the navigator lets go of once it finished. The awaiter is a named local:
    // GCC 12 destroys a temporary awaiter in a co_await twice, releasing the state while it is still read.
    detail::RouteResultAwaiter awaiter{route->_result};
    const QVariant value = co_await awaiter;
    co_return value;
}

Route* Navigator::push(Route* route, DialogOptions options)
{
    Route* previous = current();
    QWidget* window = _view->window();
    route->_focusBefore = window ? window->focusWidget() : nullptr;
    Route* page = topPage();
    route->_ownerPage = page ? page->widget() : nullptr;
    if (route->_kind == RouteKind::Page) {
        QWidget* widget = route->widget();
        route->_ownerPage = widget;
        route->_frame = widget;
        focus_scope::mark(widget);
        placePage(widget);
    } else {
        auto* barrier = new DialogBarrier(_view, route->widget(), *this, options);
        barrier->route = route;
        route->_frame = barrier;
        barrier->show();
        barrier->raise();
    }
    _stack.push_back(route);
    updatePageVisibility();
    OverlayLayer::of(_view)->bringToFront();
    giveFocusTo(route->widget());
    Q_EMIT routePushed(route, previous);
    return route;
}

void Navigator::placePage(QWidget* page)
{
    if (page->parentWidget() != _view)
        page->setParent(_view);
    page->setGeometry(_view->rect());
    page->show();
    page->raise();
}

void Navigator::updatePageVisibility()
{
    // Pages are opaque and cover the view: only the topmost page (and dialogs over it) is shown, so neither
    // painting nor focus reaches what lies under it.
    bool covered = false;
    for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
        Route* route = *it;
        if (route->_frame)
            route->_frame->setVisible(!covered);
        if (route->_kind == RouteKind::Page)
            covered = true;
    }
}

bool Navigator::pop(const QVariant& result)
{
    if (closeOverlayOnTop())
        return true;
    if (_stack.size() <= 1)
        return false;
    finish(_stack.back(), result);
    return true;
}

void Navigator::popAll()
{
    while (_stack.size() > 1)
        finish(_stack.back(), {});
}

bool Navigator::removeRoute(Route* route, const QVariant& result)
{
    if (!route || route == home() || std::find(_stack.begin(), _stack.end(), route) == _stack.end())
        return false;
    finish(route, result);
    return true;
}

void Navigator::finish(Route* route, const QVariant& result)
{
    const bool wasTop = route == current();
    std::erase(_stack, route);
    Route* previous = current();
    route->_finished = true;
    if (QWidget* frame = route->_frame) {
        frame->hide();
        frame->deleteLater();
    }
    updatePageVisibility();
    if (wasTop && previous) {
        // The control may sit in an overlay the route below owns (its open drawer or sheet) rather than inside it.
        QWidget* before = route->_focusBefore;
        if (before && routeOf(before) == previous && before->isVisibleTo(_view))
            before->setFocus(Qt::OtherFocusReason);
        else if (previous->widget())
            giveFocusTo(previous->widget());
    }
    Q_EMIT routePopped(route, previous);
    Q_EMIT route->finished(result);
    route->_result->complete(result);
    route->deleteLater();
}

bool Navigator::canPop() const
{
    return _stack.size() > 1;
}

Route* Navigator::current() const
{
    return _stack.empty() ? nullptr : _stack.back();
}

QString Navigator::currentRouteName() const
{
    Route* route = current();
    return route ? route->name() : QString();
}

Route* Navigator::topPage() const
{
    for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
        if ((*it)->_kind == RouteKind::Page)
            return *it;
    }
    return nullptr;
}

Route* Navigator::routeOf(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        for (Route* route : _stack) {
            if (route->_frame == w)
                return route;
        }
        // Drawers and sheets belong to the page that owns them.
        if (auto* surface = qobject_cast<const OverlaySurface*>(w); surface && surface->keyOwner())
            return routeOf(surface->keyOwner());
    }
    return nullptr;
}

void Navigator::registerPopGuard(QObject* owner, QWidget* page, std::function<bool()> closeIfOpen)
{
    std::erase_if(_popGuards, [](const PopGuard& guard) { return !guard.owner; });
    _popGuards.push_back(PopGuard{owner, page, std::move(closeIfOpen)});
}

bool Navigator::closeOverlayOnTop()
{
    Route* top = current();
    if (!top || top->_kind != RouteKind::Page)
        return false;
    // By index, calling a copy: a guard that registers another while it runs may move the table.
    for (std::size_t i = 0; i < _popGuards.size(); ++i) {
        const PopGuard& guard = _popGuards[i];
        if (!guard.owner || !guard.page || guard.page != top->widget())
            continue;
        const std::function<bool()> closeIfOpen = guard.closeIfOpen;
        if (closeIfOpen())
            return true;
    }
    return false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Resize) {
        for (Route* route : _stack) {
            if (route != home() && route->_kind == RouteKind::Page && route->widget())
                route->widget()->setGeometry(_view->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
