/*
 * Shows a single message at a time in a box sized to its text. Toasts::show() dismisses the
 * current label, creates a ToastLabel in the overlay layer, places it and starts the timer, whose
 * timeout calls dismiss(). ToastLabel lays out its text in its own QTextDocument, which place()
 * measures through sizeFor() and paintEvent() draws. A resize of the view runs place() again
 * without restarting the timer.
 */
#include "glaze/ui/toast.h"

#include "glaze/clock.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace glaze {

namespace {

// The toast's text on the theme's toast box. Long words (addresses) break anywhere rather than run off the box.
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
        _text.setDefaultFont(look.font);
        // The padding is already in the contents margins; the document's default margin would add
        // to it.
        _text.setDocumentMargin(0);
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _text.setDefaultTextOption(option);
        _text.setPlainText(text);
        _foreground = look.foreground;
    }

    // The box's size at most `maxWidth` wide: as narrow as the text allows, as tall as its lines need.
    QSize sizeFor(int maxWidth)
    {
        const QMargins margins = contentsMargins();
        const int horizontal = margins.left() + margins.right();
        // -1 lifts the wrap width, so idealWidth() gives the unwrapped width. With 36 px of side
        // padding, a text 200.3 wide makes a box of 201 + 36 = 237; rounding down could push the
        // last word onto a second line.
        _text.setTextWidth(-1);
        const int width = qMin(maxWidth, int(std::ceil(_text.idealWidth())) + horizontal);
        _text.setTextWidth(width - horizontal);
        return {width, int(std::ceil(_text.size().height())) + margins.top() + margins.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::of(this);
        QPainter painter(this);
        theme.paintBox(painter, rect(), theme.look(ThemeElement::Toast));
        const QRect area = contentsRect();
        // place() may have bounded the box to the view, so the text is wrapped again to the real
        // width.
        _text.setTextWidth(area.width());
        painter.translate(area.left(), area.top() + qMax(0, (area.height() - int(_text.size().height())) / 2));
        QAbstractTextDocumentLayout::PaintContext context;
        // The document layout takes its text colour from this context, not from the label's
        // palette.
        context.palette.setColor(QPalette::Text, _foreground);
        _text.documentLayout()->draw(&painter, context);
    }

private:
    QTextDocument _text;
    QColor _foreground;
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
    place();
    _label->show();
    _timer->start(durationMs);
}

void Toasts::place()
{
    if (!_label || !_view)
        return;
    // A view 1280 wide allows 1024. One 100 wide gets the floor of 120, and boundedTo() then cuts
    // the box to 100.
    const int maxWidth = qMax(120, _view->width() * 4 / 5);
    // The cast holds because show() alone creates the label, and always as a ToastLabel.
    const QSize size = static_cast<ToastLabel*>(_label.data())->sizeFor(maxWidth).boundedTo(_view->size());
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
    // The label still exists until deleteLater() acts, so the pointer is cleared for current() and
    // place() to ignore it.
    _label = nullptr;
}

bool Toasts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace glaze
