/*
 * Tells a widget when the route holding it is shown, covered, uncovered or popped, by turning the
 * navigator's push and pop signals into its own. It attaches at construction or, failing that, at
 * a later show or reparenting, and from then on compares each signal's routes with its own.
 */
#include "glaze/ui/route_aware.h"

#include "glaze/ui/navigator.h"

#include <QEvent>
#include <QWidget>

namespace glaze {

RouteAware::RouteAware(QWidget* widget) : QObject(widget), _widget(widget)
{
    widget->installEventFilter(this);
    attach();
}

void RouteAware::attach()
{
    // Runs again at every show and reparenting, so stopping once a navigator is found keeps the
    // signals from being connected twice.
    if (_navigator || !_widget)
        return;
    _navigator = Navigator::of(_widget);
    if (!_navigator)
        return;
    _route = _navigator->routeOf(_widget);
    connect(_navigator, &Navigator::routePushed, this, &RouteAware::onPushed);
    connect(_navigator, &Navigator::routePopped, this, &RouteAware::onPopped);
    if (_route)
        setVisible(_route == _navigator->current() || _route == _navigator->topPage());
}

bool RouteAware::eventFilter(QObject* watched, QEvent* event)
{
    // A widget made before it was placed in a window finds its navigator once it is placed.
    if (watched == _widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        attach();
    return QObject::eventFilter(watched, event);
}

void RouteAware::onPushed(Route* route, Route* previous)
{
    // A widget attached before its page was pushed has no route yet; the push whose widget is or
    // contains it supplies one.
    if (!_route && _widget &&
        (route->widget() == _widget || (route->widget() && route->widget()->isAncestorOf(_widget))))
        _route = route;
    if (!_route)
        return;
    if (route == _route) {
        setVisible(true);
        Q_EMIT didPush();
    } else if (previous == _route) {
        setVisible(false);
        Q_EMIT didPushNext();
    }
}

void RouteAware::onPopped(Route* route, Route* previous)
{
    if (!_route)
        return;
    if (route == _route) {
        // The navigator deletes a popped route later, so it is let go here.
        _route = nullptr;
        setVisible(false);
        Q_EMIT didPop();
    } else if (previous == _route) {
        setVisible(true);
        Q_EMIT didPopNext();
    }
}

void RouteAware::setVisible(bool visible)
{
    if (_visible == visible)
        return;
    _visible = visible;
    Q_EMIT visibilityChanged(visible);
}

}  // namespace glaze
