#include "glaze/ui/toast.h"

#include "glaze/clock.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/theme.h"

#include <QEvent>
#include <QPainter>

namespace glaze {

namespace {

// The toast's text on the theme's toast box.
class ToastLabel final : public QLabel {
public:
    ToastLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const ElementLook& look = Theme::of(parent).look(ThemeElement::Toast);
        setContentsMargins(look.padding);
        setFont(look.font);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, look.foreground);
        setPalette(colours);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            const Theme& theme = Theme::of(this);
            QPainter painter(this);
            theme.paintBox(painter, rect(), theme.look(ThemeElement::Toast));
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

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
    _label = new ToastLabel(message, layer);
    _label->setObjectName(QStringLiteral("GlazeToast"));
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignCenter);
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
