#include "glaze/ui/toast.h"

#include "glaze/clock.h"
#include "glaze/ui/overlay_layer.h"

#include <QEvent>

namespace glaze {

Toasts::Toasts(QWidget* view, const Clock& clock) : QObject(view), _view(view), _timer(clock.createTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer.get(), &Timer::timeout, this, &Toasts::dismiss);
    view->installEventFilter(this);
}

Toasts::~Toasts() = default;

void Toasts::show(const QString& message, int durationMs)
{
    if (!_view)
        return;
    dismiss();
    OverlayLayer* layer = OverlayLayer::of(_view);
    layer->bringToFront();
    _label = new QLabel(message, layer);
    _label->setObjectName(QStringLiteral("GlazeToast"));
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignCenter);
    _label->setStyleSheet(QStringLiteral(
        "QLabel { background-color: rgba(40, 40, 40, 230); color: white; border-radius: 8px; padding: 10px 18px;"
        " font-size: 14px; }"));
    place();
    _label->show();
    _timer->start(durationMs);
}

void Toasts::place()
{
    if (!_label || !_view)
        return;
    const int maxWidth = qMax(120, _view->width() * 4 / 5);
    _label->setMaximumWidth(maxWidth);
    _label->adjustSize();
    const QSize size = _label->sizeHint().boundedTo(QSize(maxWidth, _view->height()));
    _label->setGeometry((_view->width() - size.width()) / 2, _view->height() - kBottomMarginPx - size.height(),
                        size.width(), size.height());
}

void Toasts::dismiss()
{
    _timer->stop();
    if (_label) {
        _label->hide();
        _label->deleteLater();
    }
    _label = nullptr;
}

bool Toasts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
