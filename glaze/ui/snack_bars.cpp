/*
 * Queues messages and shows them one after another on a timer. show() appends to the queue and
 * calls showNext() itself only when no surface is up; after that the timer's timeout drives the
 * chain, dismiss() and then showNext(), until the queue is empty. A non-null _surface is what
 * marks a message as showing. place() works out the geometry when a message is created and again
 * when the view is resized.
 */
#include "glaze/ui/snack_bars.h"

#include "glaze/clock.h"
#include "glaze/ui/overlay_surface.h"
#include "glaze/ui/theme.h"
#include "glaze/ui/themed_box.h"
#include "glaze/ui/ui_kit.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace glaze {

SnackBars::SnackBars(QWidget* view, const Clock& clock) : QObject(view), _view(view), _timer(clock.createTimer(this))
{
    _timer->setSingleShot(true);
    // dismiss() comes first: showNext() overwrites _surface, so the reverse order would take down
    // the new message.
    connect(_timer.get(), &Timer::timeout, this, [this] {
        dismiss();
        showNext();
    });
    view->installEventFilter(this);
}

SnackBars::~SnackBars() = default;

SnackBars* SnackBars::of(const QWidget* widget)
{
    UiKit* kit = UiKit::of(widget);
    return kit ? &kit->snackBars() : nullptr;
}

void SnackBars::show(const QString& text, int durationMs)
{
    _queue.push_back({text, durationMs});
    if (!_surface)
        showNext();
}

void SnackBars::clear()
{
    _queue.clear();
    dismiss();
}

QWidget* SnackBars::current() const
{
    return _surface;
}

QString SnackBars::currentText() const
{
    return _label ? _label->text() : QString();
}

void SnackBars::showNext()
{
    if (_queue.empty() || !_view)
        return;
    const Pending next = _queue.front();
    _queue.pop_front();
    _surface = new OverlaySurface(_view, nullptr);
    _surface->setObjectName(QStringLiteral("GlazeSnackBar"));
    auto* box = new ThemedBox(ThemeElement::SnackBar, _surface);
    _label = new QLabel(next.text);
    _label->setTextFormat(Qt::PlainText);  // messages quote names and servers' error texts
    _label->setWordWrap(true);
    Theme::of(_view).apply(_label, ThemeElement::SnackBar);
    box->setContent(_label);
    auto* column = new QVBoxLayout(_surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(box);
    place();
    _surface->show();
    _timer->start(next.durationMs);
}

void SnackBars::dismiss()
{
    _timer->stop();
    if (_surface) {
        _surface->hide();
        _surface->deleteLater();
    }
    // deleteLater() acts later, so the pointer is cleared now and the next show() can start at
    // once.
    _surface = nullptr;
    _label = nullptr;
}

void SnackBars::place()
{
    if (!_surface || !_view)
        return;
    const int maxWidth = qMin(Theme::of(_view).sizes().snackBarMaxWidth, _view->width());
    _surface->setFixedWidth(maxWidth);
    // heightForWidth() is -1 when the layout has no such height, and the size hint is used. In a
    // 1280 by 720 view a bar 48 high is 640 wide at x 320, y 720 - 24 - 48 = 648.
    const int height =
        _surface->heightForWidth(maxWidth) > 0 ? _surface->heightForWidth(maxWidth) : _surface->sizeHint().height();
    _surface->setGeometry((_view->width() - maxWidth) / 2, _view->height() - kBottomMarginPx - height, maxWidth,
                          height);
}

bool SnackBars::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
