/*
 * Keeps an empty, hidden child as large as its parent, so that showing and hiding it makes the
 * whole area repaint.
 */
#include "host/player/layer_redraw.h"

#include <QEvent>

namespace korvid::host {

LayerRedraw::LayerRedraw(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

void LayerRedraw::redrawAll()
{
    show();
    hide();
}

bool LayerRedraw::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the parent handle its resize as usual.
    return false;
}

}  // namespace korvid::host
