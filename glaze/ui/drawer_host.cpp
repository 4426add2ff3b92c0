/*
 * Opens a page's drawers by moving content widgets in and out of a scrim built for each opening.
 * setDrawer() stores hidden, parentless content for a side; open() hands it to a new DrawerScrim
 * and moves focus into it; close() takes the content back, drops the scrim and restores focus
 * where it can. The scrim pointer is the shared open state that isOpen(), the edge strips and the
 * page's event filter read. Scrim and strips need the UI view, so open() and updateEdgeStrips()
 * call attach() first, which retries until the view is found.
 */
#include "glaze/ui/drawer_host.h"

#include "glaze/ui/focus_scope.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/modal_barrier.h"
#include "glaze/ui/theme.h"
#include "glaze/ui/themed_box.h"
#include "glaze/ui/ui_kit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <array>

namespace glaze {

namespace {

constexpr int kDragStartPx = 20;

// Index into Impl's arrays; place() relies on 0 being the left strip and 1 the right one.
int sideIndex(DrawerSide side)
{
    return side == DrawerSide::Start ? 0 : 1;
}

// The thin strip along a page edge that opens a drawer when dragged towards the centre. A press that does not
// become a drag is handed to the widget under the strip, so the strip takes no clicks away from the page.
class EdgeStrip final : public OverlaySurface {
public:
    EdgeStrip(QWidget* view, QWidget* page, DrawerSide side, std::function<void()> open)
        : OverlaySurface(view, page), _view(view), _side(side), _open(std::move(open))
    {
        setObjectName(QStringLiteral("GlazeDrawerEdge"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        _pressAt = event->position().toPoint();
        _pressed = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!_pressed)
            return;
        const int dx = event->position().toPoint().x() - _pressAt.x();
        // Only travel towards the centre counts: on the Start side a press at x = 5 opens at x =
        // 25 (dx = 20), while the End side negates dx, so moving 20 px left opens there.
        if ((_side == DrawerSide::Start ? dx : -dx) >= kDragStartPx) {
            _pressed = false;
            _open();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!_pressed)
            return;
        _pressed = false;
        passClickThrough(event);
    }

private:
    void passClickThrough(QMouseEvent* event)
    {
        // The click lands where the button was released, which may be a few pixels from the press.
        const QPoint inView = mapTo(_view, event->position().toPoint());
        // childAt() skips hidden widgets; a visible strip would find itself instead of the widget
        // below.
        hide();
        QWidget* target = _view->childAt(inView);
        show();
        if (!target)
            return;
        const QPointF local = target->mapFrom(_view, inView);
        const QPointF global = target->mapToGlobal(local);
        // The strip consumed the real press, so the target needs both halves to see a click.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, event->button(), event->button(),
                          event->modifiers());
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, event->button(), Qt::NoButton,
                            event->modifiers());
        QApplication::sendEvent(target, &release);
    }

    QWidget* _view;
    DrawerSide _side;
    std::function<void()> _open;
    QPoint _pressAt;
    bool _pressed = false;
};

// The scrim of an open drawer with the drawer's panel at its edge. A click on the scrim closes the drawer.
class DrawerScrim final : public ModalBarrier {
public:
    DrawerScrim(QWidget* view, QWidget* page, DrawerSide side, QWidget* content, std::function<void()> close)
        : ModalBarrier(view, page), _side(side), _close(std::move(close))
    {
        setObjectName(QStringLiteral("GlazeDrawerScrim"));
        const Theme& theme = Theme::of(view);
        setFill(theme.colours().scrim);
        setFillsLayer(true);
        panel = new ThemedBox(ThemeElement::Drawer, this);
        panel->setObjectName(QStringLiteral("GlazeDrawer"));
        focus_scope::mark(panel);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        // The content was hidden explicitly while closed, and such a widget stays hidden inside a
        // shown parent until it is shown itself.
        content->show();
        // A plain widget without a layout reports a hint width of -1 and gets the theme's width.
        // The hint is read once per opening.
        _preferredWidth = content->sizeHint().width() > 0 ? content->sizeHint().width() : theme.sizes().drawerWidth;
        placeBox();
    }

    ThemedBox* panel = nullptr;

protected:
    QWidget* box() const override { return panel; }
    void pressedOutside() override { _close(); }
    void placeBox() override
    {
        // A panel never outgrows the scrim: a preferred 400 in a width of 300 gives 300. On the
        // End side, 300 in a width of 1000 starts at x = 700.
        const int w = qMin(_preferredWidth, width());
        panel->setGeometry(_side == DrawerSide::Start ? 0 : width() - w, 0, w, height());
    }

private:
    DrawerSide _side;
    std::function<void()> _close;
    int _preferredWidth = 0;
};

}  // namespace

struct DrawerHost::Impl {
    // Owned by the host: parentless while closed, a descendant of the scrim's panel while open.
    std::array<QPointer<QWidget>, 2> content;
    std::array<QPointer<EdgeStrip>, 2> edges;
    QPointer<DrawerScrim> scrim;
    // Means something only while scrim is set.
    DrawerSide openSide = DrawerSide::Start;
    QPointer<QWidget> focusBefore;
    QPointer<QWidget> view;
};

DrawerHost::DrawerHost(QWidget* page) : QObject(page), _page(page), _impl(std::make_unique<Impl>())
{
    page->installEventFilter(this);
    attach();
}

DrawerHost::~DrawerHost()
{
    for (auto& strip : _impl->edges)
        delete strip;
    // Open content is a descendant of the scrim and is destroyed with it; its QPointer then reads
    // null, so the loop below deletes only what is still alive.
    if (_impl->scrim) {
        // The open drawer's content is ours: take it out before the scrim goes.
        delete _impl->scrim;
    }
    for (auto& content : _impl->content)
        delete content;
}

void DrawerHost::setDrawer(DrawerSide side, QWidget* content)
{
    const int i = sideIndex(side);
    if (_impl->content[i] == content)
        return;
    // Closing first detaches the old content from the panel and emits closed() before that content
    // is deleted.
    if (_impl->scrim && _impl->openSide == side)
        close();
    delete _impl->content[i];
    _impl->content[i] = content;
    if (content) {
        content->setParent(nullptr);
        content->hide();
    }
    updateEdgeStrips();
}

QWidget* DrawerHost::drawer(DrawerSide side) const
{
    return _impl->content[sideIndex(side)];
}

void DrawerHost::open(DrawerSide side)
{
    QWidget* content = _impl->content[sideIndex(side)];
    if (!content || !_page || (_impl->scrim && _impl->openSide == side))
        return;
    QWidget* before = _page->window()->focusWidget();
    if (_impl->scrim)
        close();
    else
        _impl->focusBefore = before;
    if (!attach())
        return;
    _impl->openSide = side;
    _impl->scrim = new DrawerScrim(_impl->view, _page, side, content, [this] { close(); });
    // A drawer opened on a hidden page stays out of sight until the page's Show event reveals it.
    _impl->scrim->setVisible(!_page->isHidden());
    _impl->scrim->raise();
    updateEdgeStrips();
    QWidget* target = content;
    // Focus goes to the content itself if it takes Tab focus, otherwise to the first usable child
    // found, and back to the content when there is none.
    if (!(content->focusPolicy() & Qt::TabFocus)) {
        for (QWidget* child : content->findChildren<QWidget*>()) {
            if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(content)) {
                target = child;
                break;
            }
        }
    }
    target->setFocus(Qt::OtherFocusReason);
    Q_EMIT opened(side);
}

bool DrawerHost::close()
{
    if (!_impl->scrim)
        return false;
    const DrawerSide side = _impl->openSide;
    QWidget* content = _impl->content[sideIndex(side)];
    // The content must leave the panel before the scrim is destroyed, or it would be deleted as
    // its child.
    if (content) {
        content->hide();
        content->setParent(nullptr);
    }
    _impl->scrim->hide();
    // A click on the scrim runs close() from the scrim's own handler, so deletion waits for the
    // event loop. Clearing the pointer makes the drawer count as closed at once.
    _impl->scrim->deleteLater();
    _impl->scrim = nullptr;
    if (_impl->focusBefore && _impl->focusBefore->isVisible())
        _impl->focusBefore->setFocus(Qt::OtherFocusReason);
    _impl->focusBefore = nullptr;
    updateEdgeStrips();
    Q_EMIT closed(side);
    return true;
}

bool DrawerHost::isOpen(DrawerSide side) const
{
    return _impl->scrim && _impl->openSide == side;
}

void DrawerHost::setEdgeDragEnabled(bool enabled)
{
    _edgeDragEnabled = enabled;
    updateEdgeStrips();
}

QWidget* DrawerHost::scrim() const
{
    return _impl->scrim;
}

bool DrawerHost::attach()
{
    // A known view means the filter and pop guard are already set up, so repeated calls do not
    // register them twice.
    if (_impl->view)
        return true;
    _impl->view = _page ? OverlayLayer::viewOf(_page) : nullptr;
    if (!_impl->view)
        return false;
    OverlayLayer::of(_impl->view)->installEventFilter(this);
    if (Navigator* navigator = Navigator::of(_page))
        navigator->registerPopGuard(this, _page, [this] { return close(); });
    return true;
}

void DrawerHost::updateEdgeStrips()
{
    // A page not yet placed in a window gets its strips once a drawer opens or the page shows.
    if (!attach())
        return;
    QWidget* view = _impl->view;
    for (DrawerSide side : {DrawerSide::Start, DrawerSide::End}) {
        const int i = sideIndex(side);
        // isHidden() reads the page's own flag, so a page in a window not yet shown can still have
        // strips.
        const bool wanted = _edgeDragEnabled && _impl->content[i] && !_impl->scrim && !_page->isHidden();
        if (!wanted) {
            delete _impl->edges[i];
            continue;
        }
        if (!_impl->edges[i])
            _impl->edges[i] = new EdgeStrip(view, _page, side, [this, side] { open(side); });
        place();
        _impl->edges[i]->show();
    }
}

void DrawerHost::place()
{
    QWidget* view = _impl->view;
    if (!view)
        return;
    // With a drag width of 60 in a view 400 wide, the End strip starts at x = 340; a view narrower
    // than the drag width is covered whole.
    const int width = qMin(Theme::of(view).sizes().drawerEdgeDragWidth, view->width());
    if (_impl->edges[0])
        _impl->edges[0]->setGeometry(0, 0, width, view->height());
    if (_impl->edges[1])
        _impl->edges[1]->setGeometry(view->width() - width, 0, width, view->height());
}

bool DrawerHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _page && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        // A page covered by another page takes its drawers and edge strips out of sight with it.
        if (_impl->scrim)
            _impl->scrim->setVisible(event->type() == QEvent::Show);
        // Qt updates the page's hidden flag before sending Show or Hide, so the strips are judged
        // by the new state.
        updateEdgeStrips();
    } else if (_impl->view && watched == OverlayLayer::of(_impl->view) && event->type() == QEvent::Resize) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
