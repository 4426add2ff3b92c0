#pragma once

#include <QObject>
#include <QPointer>

namespace glaze {

class Navigator;
class Route;

// Tells a widget inside a page whether its page is the one the user sees: it follows the window's route events
// for that page. didPush: the page came on top (visible); didPushNext: a page or dialog covers it (not
// visible); didPopNext: the route above it went away (visible again); didPop: the page itself was popped.
// The page is found when the widget is attached (at construction, or at the first show). GUI thread only.
class RouteAware : public QObject {
    Q_OBJECT
public:
    explicit RouteAware(QWidget* widget);

    [[nodiscard]] bool isVisible() const { return _visible; }
    [[nodiscard]] Route* route() const { return _route; }

Q_SIGNALS:
    void didPush();
    void didPushNext();
    void didPopNext();
    void didPop();
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void onPushed(Route* route, Route* previous);
    void onPopped(Route* route, Route* previous);
    void setVisible(bool visible);

    QPointer<QWidget> _widget;
    QPointer<Navigator> _navigator;
    QPointer<Route> _route;
    bool _visible = true;
};

}  // namespace glaze
