#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace glaze {

namespace detail {
struct RouteResult;
}

enum class RouteKind { Page, Dialog };

// How a dialog route behaves: a click on the barrier outside the dialog pops it (with a null result) when
// dismissible; the barrier is painted in barrierColour (the theme's barrier colour when invalid).
// Where a dialog's box stands: in the middle of the view, or as a sheet across the view's width that rises from its
// bottom edge (kSheetSlideMs on the window's clock) and stays docked there.
enum class DialogPlacement { Centre, BottomSheet };

struct DialogOptions {
    bool barrierDismissible = true;
    QColor barrierColour;
    DialogPlacement placement = DialogPlacement::Centre;
};

inline constexpr int kSheetSlideMs = 200;

// One entry of a window's route stack: a page (covering the view) or a modal dialog (in the overlay layer, over
// a barrier). finished() is emitted once, with the result given to pop (null when popped without one or when
// the navigator goes away). GUI thread only.
class Route : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] const QString& name() const { return _name; }
    [[nodiscard]] RouteKind kind() const { return _kind; }
    [[nodiscard]] const QVariant& arguments() const { return _arguments; }
    // The page or the dialog's content.
    [[nodiscard]] QWidget* widget() const { return _widget; }
    // A page route: the page under it covers the key handling of its overlays (drawers, sheets); a dialog: the
    // page it was shown over.
    [[nodiscard]] QWidget* ownerPage() const { return _ownerPage; }
    [[nodiscard]] bool isFinished() const { return _finished; }

Q_SIGNALS:
    void finished(const QVariant& result);

private:
    friend class Navigator;
    Route(QString name, RouteKind kind, QVariant arguments, QWidget* widget, QObject* parent);

    QString _name;
    RouteKind _kind;
    QVariant _arguments;
    QPointer<QWidget> _widget;
    QPointer<QWidget> _ownerPage;
    QPointer<QWidget> _frame;        // the dialog's barrier, or the page itself
    QPointer<QWidget> _focusBefore;  // given focus back when this route is popped
    bool _finished = false;
    // Shared with the coroutines awaiting the route, which it resumes when the route finishes.
    std::shared_ptr<detail::RouteResult> _result;
};

// A window's route stack. The home page (the main screen) is the first route; pages pushed over it cover the UI
// view, dialogs sit in its overlay layer. Named routes come from a table of builders. Popping gives focus back
// to the widget that had it before the push, also when it sits in an overlay of the route below (an open drawer
// still shown). What a page shows over itself (its open drawers) registers a pop
// guard, so that pop() closes it before the page itself.
// Route events are announced for route-aware widgets: routePushed(route, previous) when route comes on top of
// previous, routePopped(route, previous) when route is removed and previous is on top again.
// GUI thread only; one per UI view (see UiKit).
class Navigator : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const QVariant& arguments)>;

    explicit Navigator(QWidget* view);
    ~Navigator() override;

    // The navigator of the window that widget is in, or null.
    static Navigator* of(const QWidget* widget);

    // The first route, named "/": the app's main screen. The page stays where the app placed it (its layout).
    Route* setHome(QWidget* page);
    [[nodiscard]] Route* home() const;

    // The table of named routes.
    void defineRoute(const QString& name, RouteKind kind, Builder builder, DialogOptions options = {});
    [[nodiscard]] bool hasRoute(const QString& name) const { return _table.contains(name); }

    // Pushes a route and returns at once with it; route->finished() tells the result. Throws std::invalid_argument
    // for a name that is not in the table.
    Route* pushNamedRoute(const QString& name, const QVariant& arguments = {});
    Route* pushPageRoute(QWidget* page, const QString& name = {}, const QVariant& arguments = {});
    Route* pushDialogRoute(QWidget* content, DialogOptions options = {}, const QString& name = {});

    // The same, awaiting the result the route is popped with. The route is on the stack before the first
    // suspension. A caller that owns widgets re-checks them after the await.
    QCoro::Task<QVariant> pushNamed(const QString& name, const QVariant& arguments = {});
    QCoro::Task<QVariant> pushPage(QWidget* page, const QString& name = {}, const QVariant& arguments = {});
    QCoro::Task<QVariant> showDialog(QWidget* content, DialogOptions options = {}, const QString& name = {});
    // Completes with the result route is popped with (at once when it has finished already).
    static QCoro::Task<QVariant> result(Route* route);

    // Lets the top page's pop guard close what it has open, else pops the top route with result. False (nothing
    // done) at home.
    bool pop(const QVariant& result = {});
    // Pops every route above home (drawers open on home stay).
    void popAll();
    // Pops the given route wherever it is in the stack (a dialog closing itself).
    bool removeRoute(Route* route, const QVariant& result = {});

    [[nodiscard]] bool canPop() const;
    [[nodiscard]] Route* current() const;
    [[nodiscard]] QString currentRouteName() const;
    [[nodiscard]] int depth() const { return static_cast<int>(_stack.size()); }
    [[nodiscard]] const std::vector<Route*>& routes() const { return _stack; }
    // The route a widget belongs to (the page or dialog containing it; overlays count for their owner page).
    [[nodiscard]] Route* routeOf(const QWidget* widget) const;
    // The topmost page route (what overlays of the top belong to).
    [[nodiscard]] Route* topPage() const;

    // While page is the top route, pop() first calls closeIfOpen, which returns whether it closed something (and
    // so took the pop). Guards are asked in the order they were registered; a guard goes away with its owner.
    void registerPopGuard(QObject* owner, QWidget* page, std::function<bool()> closeIfOpen);

    [[nodiscard]] QWidget* view() const { return _view; }

Q_SIGNALS:
    void routePushed(glaze::Route* route, glaze::Route* previous);
    void routePopped(glaze::Route* route, glaze::Route* previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Definition {
        RouteKind kind;
        Builder builder;
        DialogOptions options;
    };
    struct PopGuard {
        QPointer<QObject> owner;
        QPointer<QWidget> page;
        std::function<bool()> closeIfOpen;
    };
    Route* push(Route* route, DialogOptions options);
    void finish(Route* route, const QVariant& result);
    void placePage(QWidget* page);
    void updatePageVisibility();
    bool closeOverlayOnTop();

    QPointer<QWidget> _view;
    QHash<QString, Definition> _table;
    std::vector<Route*> _stack;
    std::vector<PopGuard> _popGuards;
};

}  // namespace glaze
