/*
 * Shows a buffering model's state as a ring in a circle, with one or two lines of text under it. A
 * change signal or a show event leads to rebuild, which gets a complete look from indicatorLook,
 * applies it to the child widgets, fits the size and centres the result. An event filter on the
 * parent centres it again when the parent is resized. Changes that arrive off screen are dropped,
 * so the rebuild on show is what brings the view up to date.
 */
#include "app/overlays/buffering_indicator.h"

#include "app/foundation/log/logger.h"
#include "app/overlays/progress_ring.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::overlays {

namespace {

constexpr int kCirclePadding = 12;
constexpr int kCircleBorder = 2;
constexpr int kGap = 8;
constexpr int kLineGap = 4;
constexpr int kLabelRadius = 8;

// The label's box: rounded corners on the theme's scrim (black at 80 %).
class LabelBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glaze::Theme::of(this).colours().scrim);
        painter.drawRoundedRect(rect(), kLabelRadius, kLabelRadius);
    }
};

}  // namespace

// The dark circle that holds the ring, with the state's border.
class IndicatorCircle final : public QWidget {
public:
    using QWidget::QWidget;

    // The backdrop colour is read from the theme at each call and only its alpha is replaced.
    void setLook(int backdropAlpha, QColor border)
    {
        _backdrop = glaze::Theme::of(this).colours().background;
        _backdrop.setAlpha(backdropAlpha);
        _border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(_backdrop);
        // A fully transparent border means no pen at all, but the circle keeps the same inset, so
        // its size does not change with the border.
        if (_border.alpha() > 0)
            painter.setPen(QPen(_border, kCircleBorder));
        else
            painter.setPen(Qt::NoPen);
        const qreal inset = kCircleBorder / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    QColor _backdrop;
    QColor _border;
};

BufferingIndicator::BufferingIndicator(playback::BufferingIndicatorModel& model, const glaze::Clock& clock,
                                       const Logger& logger, QWidget* parent)
    : QWidget(parent), _model(model), _logger(logger)
{
    setObjectName(QStringLiteral("BufferingIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    // Everything visible sits in this one child, so rebuild can hide it or measure it as a whole.
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    _circle = new IndicatorCircle(_content);
    _ring = new ProgressRing(clock, _circle);
    column->addWidget(_circle, 0, Qt::AlignHCenter);
    auto* box = new LabelBox(_content);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(16, 8, 16, 8);
    lines->setSpacing(kLineGap);
    const glaze::Theme::Colours& colours = glaze::Theme::of(parent).colours();
    // The text colours of both labels are fixed here; rebuild changes the texts but not these
    // colours.
    _label = widgets::plainLabel(
        {}, box,
        {.wrap = false, .alignment = Qt::AlignCenter, .pointSize = 16, .bold = true, .colour = colours.onSurface});
    _label->setObjectName(QStringLiteral("BufferingIndicatorLabel"));
    _secondLine = widgets::plainLabel(
        {}, box, {.wrap = false, .alignment = Qt::AlignCenter, .pointSize = 12, .colour = colours.dimText});
    _secondLine->setObjectName(QStringLiteral("BufferingIndicatorSecondLine"));
    lines->addWidget(_label);
    lines->addWidget(_secondLine);
    column->addWidget(box, 0, Qt::AlignHCenter);

    // Without the filter the indicator would stay at its old place when the parent changes size.
    if (parent)
        parent->installEventFilter(this);
    connect(&_model, &playback::BufferingIndicatorModel::changed, this, &BufferingIndicator::onModelUpdate);
    // Called directly, because the widget is not visible yet and onModelUpdate would skip the
    // work.
    rebuild();
}

BufferingIndicator::~BufferingIndicator() = default;

void BufferingIndicator::onModelUpdate()
{
    // isVisible() is also false while an ancestor is hidden.
    if (!isVisible()) {
        _logger.logD(QStringLiteral("[BufferingIndicator State] model changed while the view is not on screen"));
        return;
    }
    rebuild();
}

void BufferingIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes that came while it was off screen were skipped.
    rebuild();
}

void BufferingIndicator::rebuild()
{
    _look = indicatorLook(_model, glaze::Theme::of(this).colours());
    // Only the content is hidden, and the widget itself shrinks to nothing. Hiding the widget
    // would make isVisible() false, and onModelUpdate would then drop the very change that should
    // bring the indicator back.
    if (!_look.visible) {
        _content->hide();
        resize(0, 0);
        placeInParent();
        return;
    }
    // The padding counts on both sides: a 60 px ring box gives an 84 px circle.
    const int diameter = _look.ringBox + 2 * kCirclePadding;
    _circle->setFixedSize(diameter, diameter);
    _circle->setLook(_look.backdropAlpha, _look.border);
    // The ring is in no layout, so it is placed by hand at the padding's offset.
    _ring->setGeometry(kCirclePadding, kCirclePadding, _look.ringBox, _look.ringBox);
    _ring->setAppearance(_look.ringColour, _look.stroke, _look.fill);
    _label->setText(_look.label);
    _secondLine->setText(_look.secondLine);
    // A hidden label takes no room in the layout, so the box closes up around the first line.
    _secondLine->setVisible(!_look.secondLine.isEmpty());
    _content->show();
    // Texts, circle size and the second line's visibility must be set before this, since they
    // decide the content's size. That size becomes the widget's own, and the centring needs it, so
    // placeInParent comes last.
    _content->adjustSize();
    resize(_content->size());
    placeInParent();
}

void BufferingIndicator::placeInParent()
{
    // A 200 x 150 indicator in a 1280 x 720 parent goes to 540, 285. Without a parent it is not
    // moved.
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

bool BufferingIndicator::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class's result is returned, so the parent still handles
    // its resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInParent();
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvid::overlays
