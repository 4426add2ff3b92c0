/*
 * Provides a frameless top-level window that does its own full-screen switching and edge resizing
 * and reports its life cycle as signals. An event filter on the platform window sees mouse events
 * before the child widgets do; it announces pointer positions and starts system resizes at the
 * edges. event() keeps that filter on the current platform window, and toggleFullScreen swaps the
 * geometry between a will signal and a did signal.
 */
#include "host/host_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace korvid::host {

HostWindow::HostWindow(const QString& identifier) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(identifier);
    setWindowTitle(QStringLiteral("Korvid"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing hides the window; its owner decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
}

HostWindow::~HostWindow()
{
    if (_watchedHandle)
        _watchedHandle->removeEventFilter(this);
}

void HostWindow::toggleFullScreen()
{
    // Full screen is the screen's whole frame for this frameless window, kept by the window itself: without a
    // window manager nobody answers a full-screen state request, and a state left behind would come back.
    if (_fullScreen) {
        Q_EMIT windowWillExitFullScreen();
        // Cleared before the geometry changes, so resize and move handlers already see the window
        // as not full screen.
        _fullScreen = false;
        setGeometry(_normalGeometry);
        Q_EMIT windowDidExitFullScreen();
        return;
    }
    if (!screen())
        return;
    Q_EMIT windowWillEnterFullScreen();
    _fullScreen = true;
    // Saved before setGeometry overwrites it; leaving full screen restores exactly this rectangle.
    _normalGeometry = geometry();
    setGeometry(screen()->geometry());
    raise();
    Q_EMIT windowDidEnterFullScreen();
}

bool HostWindow::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::Show:
            // The platform window receives every pointer movement, also over children without mouse tracking.
            if (windowHandle() && windowHandle() != _watchedHandle) {
                // The platform window can be replaced during the widget's life, so the filter
                // moves from the old handle to the new one.
                if (_watchedHandle)
                    _watchedHandle->removeEventFilter(this);
                _watchedHandle = windowHandle();
                _watchedHandle->installEventFilter(this);
            }
            break;
        case QEvent::WindowActivate:
            Q_EMIT windowDidBecomeKey();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// Tests both axes independently, so a corner yields two edges and resizes diagonally. With a width
// of 800 and a margin of 5, x 0 to 4 is the left edge and 795 to 799 the right; elsewhere the
// result is empty.
Qt::Edges HostWindow::edgesAt(QPoint position) const
{
    Qt::Edges edges;
    if (position.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _watchedHandle)
        return false;
    if (event->type() == QEvent::MouseMove) {
        Q_EMIT pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress && !_fullScreen && !isMaximized()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(press->position().toPoint());
        // Once the platform takes the resize, the press is swallowed so that a title bar under the
        // top edge does not start a move as well. If it declines, the press goes on to the widgets
        // as usual.
        if (press->button() == Qt::LeftButton && edges && _watchedHandle->startSystemResize(edges))
            return true;
    }
    return false;
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open and is not announced. The signal is sent while the
    // window has yet to be hidden, as Qt does that after this handler returns.
    if (event->isAccepted())
        Q_EMIT windowWillClose();
}

void HostWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT windowDidResize();
}

void HostWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Q_EMIT windowDidMove();
}

}  // namespace korvid::host
