#include "glaze/ui/overlay_layer.h"

#include <QChildEvent>
#include <QEvent>

namespace glaze {

OverlayLayer::OverlayLayer(QWidget* view) : QWidget(view)
{
    setObjectName(QStringLiteral("GlazeOverlayLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(view->rect());
    updateInputRegion();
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

QWidget* OverlayLayer::viewOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

void OverlayLayer::bringToFront()
{
    raise();
}

void OverlayLayer::updateInputRegion()
{
    QRegion region;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            region += child->geometry();
    }
    // The attribute also covers the children, so it may be set only while there is no overlay; with overlays the
    // mask lets input outside them fall through to the screens (child lookup honours the mask).
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

bool OverlayLayer::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (event->type() == QEvent::ChildAdded && child->isWidgetType())
            child->installEventFilter(this);
        // A widget being added is not built yet, and one being removed is half gone: look again once it settled.
        QMetaObject::invokeMethod(this, &OverlayLayer::updateInputRegion, Qt::QueuedConnection);
        if (event->type() == QEvent::ChildRemoved)
            updateInputRegion();
    }
    return QWidget::event(event);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            // A screen added later would otherwise cover the overlays.
            QMetaObject::invokeMethod(this, &OverlayLayer::bringToFront, Qt::QueuedConnection);
    } else if (watched->parent() == this) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                updateInputRegion();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace glaze
