#include "glaze/ui/overlay_layer.h"

#include <QEvent>

namespace glaze {

OverlayLayer::OverlayLayer(QWidget* view) : QWidget(view)
{
    setObjectName(QStringLiteral("GlazeOverlayLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Input reaches the screens below except where an overlay widget sits.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(view->rect());
    view->installEventFilter(this);
    show();
    raise();
}

OverlayLayer* OverlayLayer::of(QWidget* view)
{
    if (auto* existing = view->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayLayer(view);
}

void OverlayLayer::bringToFront()
{
    raise();
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            // A screen added later would otherwise cover the overlays.
            QMetaObject::invokeMethod(this, &OverlayLayer::bringToFront, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace glaze
