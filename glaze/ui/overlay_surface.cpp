#include "glaze/ui/overlay_surface.h"

#include "glaze/ui/overlay_layer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

namespace glaze {

OverlaySurface::OverlaySurface(QWidget* view, QWidget* keyOwner) : QWidget(OverlayLayer::of(view)), _keyOwner(keyOwner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    OverlayLayer::of(view)->bringToFront();
}

void OverlaySurface::setFill(const QColor& fill)
{
    _fill = fill;
    update();
}

void OverlaySurface::setFillsLayer(bool fills)
{
    _fillsLayer = fills;
    if (fills) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    } else {
        parentWidget()->removeEventFilter(this);
    }
}

bool OverlaySurface::eventFilter(QObject* watched, QEvent* event)
{
    if (_fillsLayer && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void OverlaySurface::keyPressEvent(QKeyEvent* event)
{
    forward(event);
}

void OverlaySurface::keyReleaseEvent(QKeyEvent* event)
{
    forward(event);
}

void OverlaySurface::forward(QKeyEvent* event)
{
    if (!_keyOwner) {
        event->ignore();
        return;
    }
    // Delivery propagates from the owner page up to the window, like a key one of the page's own children left.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                   event->nativeModifiers(), event->text(), event->isAutoRepeat(), event->count());
    QCoreApplication::sendEvent(_keyOwner, &copy);
    // Accepted either way: the owner's ancestors (the view among them) have had it already.
    event->accept();
}

void OverlaySurface::paintEvent(QPaintEvent*)
{
    if (_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), _fill);
}

}  // namespace glaze
