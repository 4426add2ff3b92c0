/*
 * Draws one focusable card and eases its size between rest and focus. The widget keeps the
 * rectangle its layout gave it and only the picture inside grows: a focus change starts the timer,
 * each tick recomputes `_growth`, and painting scales the box by it. The size hints reserve room
 * for the grown card but measure the text in the smaller resting box, so measuring and painting
 * must agree on fonts, padding, gaps and margin. Keys and left clicks both end in the stored
 * action.
 */
#include "app/onboarding/first_time_card.h"

#include "glaze/clock.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvid::onboarding {

namespace {

// Measuring multiplies by this factor and painting divides by it; the two must use the same value
// or the text no longer fits its box.
constexpr double kFocusedGrowth = 1.05;
constexpr int kGrowMs = 200;
constexpr int kFrameMs = 16;
// The symbol's line is this much taller than the symbol.
constexpr double kSymbolLine = 1.25;
// A height no card text reaches, so measuring is limited by the width alone.
constexpr int kUnbounded = 1'000'000;

// The widest word of `text` in `metrics`.
double widestWord(const QString& text, const QFontMetricsF& metrics)
{
    double widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// The height of `text` wrapped at `width`.
double wrappedHeight(const QString& text, const QFontMetricsF& metrics, double width)
{
    // The wrap flag must match the one paintEvent draws with, or the measured height belongs to
    // other line breaks.
    return metrics.boundingRect(QRectF(0, 0, width, kUnbounded), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
}

// Cubic easing for t in [0, 1]: 0.25 gives 0.0625 and 0.75 gives 0.9375. Both halves meet at 0.5,
// so the movement has no jump in the middle.
double easeInOut(double t)
{
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

}  // namespace

// The clock is kept by reference and read on each animation step, so it must outlive the card.
FirstTimeCard::FirstTimeCard(const glaze::Clock& clock, widgets::PageSymbol symbol, QString title, QString description,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      _clock(clock),
      _symbol(symbol),
      _title(std::move(title)),
      _description(std::move(description)),
      _action(std::move(action)),
      _animation(clock.createTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Reads the member, because the parameter was moved from in the initializer list.
    setAccessibleName(_title);
    connect(_animation.get(), &glaze::Timer::timeout, this, &FirstTimeCard::onAnimationTick);
}

// Defined here because the header only forward-declares glaze::Timer, and the unique_ptr needs the
// complete type to delete it.
FirstTimeCard::~FirstTimeCard() = default;

void FirstTimeCard::setMetrics(const FirstTimeMetrics& metrics)
{
    // Equal metrics return early, so repeated calls cost no new layout.
    if (metrics == _metrics)
        return;
    _metrics = metrics;
    updateGeometry();
    update();
}

QFont FirstTimeCard::textFont(int pointSize, bool bold) const
{
    // Takes the theme's card font for the current state and replaces only size and weight, so
    // measured and painted text share a family.
    QFont font = glaze::Theme::of(this).look(glaze::ThemeElement::Card, glaze::Theme::stateOf(this)).font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// The resting card is drawn smaller than its place by the focused growth, so its text is measured in that box; the
// title in bold, as the focused card shows it.
int FirstTimeCard::narrowestWidth() const
{
    const double text = std::max(widestWord(_title, QFontMetricsF(textFont(_metrics.titlePt, true))),
                                 widestWord(_description, QFontMetricsF(textFont(_metrics.descriptionPt, false))));
    // With a widest word of 100 px and a padding of 24: (100 + 48) * 1.05 = 155.4, rounded up to
    // 156, plus 2 for the pixel that paintEvent trims on each side, gives 158.
    return static_cast<int>(std::ceil((text + 2 * _metrics.padding) * kFocusedGrowth)) + 2;
}

int FirstTimeCard::heightFor(int width) const
{
    // Undoes the sum in narrowestWidth: a width of 158 gives a resting box of 148.6 and, less the
    // padding, 100.6 px of text, so the 100 px word still fits.
    const double resting = (width - 2) / kFocusedGrowth;
    // A width smaller than the padding would give a negative wrap width; 1 is the floor.
    const double text = std::max(1.0, resting - 2 * _metrics.padding);
    const double content = _metrics.symbolPx * kSymbolLine + _metrics.symbolTitleGap +
                           wrappedHeight(_title, QFontMetricsF(textFont(_metrics.titlePt, true)), text) +
                           _metrics.titleDescriptionGap +
                           wrappedHeight(_description, QFontMetricsF(textFont(_metrics.descriptionPt, false)), text);
    return static_cast<int>(std::ceil((content + 2 * _metrics.padding) * kFocusedGrowth)) + 2;
}

QSize FirstTimeCard::minimumSizeHint() const
{
    const int narrowest = narrowestWidth();
    // The height depends on the current width, so this hint changes after a resize; resizeEvent
    // tells the layout when it does.
    return {narrowest, heightFor(std::max(width(), narrowest))};
}

QSize FirstTimeCard::sizeHint() const
{
    return minimumSizeHint();
}

void FirstTimeCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The text's height follows the width the row gave: the row asks again when it changed.
    const int needed = heightFor(std::max(width(), narrowestWidth()));
    // Asking only on a changed height ends the cycle of resize, new layout and resize again. The
    // field starts at 0, so the first resize asks.
    if (needed != _heightForWidth) {
        _heightForWidth = needed;
        updateGeometry();
    }
}

void FirstTimeCard::activate()
{
    if (_action)
        _action();
}

void FirstTimeCard::animateTo(double growth)
{
    // Starts from the size reached so far, so a card that loses focus halfway shrinks from there
    // without a jump. The way back still takes the full time.
    _from = _growth;
    _to = growth;
    _startMs = _clock.monotonicMs();
    _animation->start(kFrameMs);
}

void FirstTimeCard::onAnimationTick()
{
    // Progress comes from the clock, not from counted ticks, so late ticks make the steps coarser
    // but not the animation longer. From 1 to 1.05, 100 ms gives t = 0.5 and a growth of 1.025.
    // The cap at 1 keeps a late last tick from overshooting.
    const double t = std::min(1.0, static_cast<double>(_clock.monotonicMs() - _startMs) / kGrowMs);
    _growth = _from + (_to - _from) * easeInOut(t);
    if (t >= 1.0)
        _animation->stop();
    update();
}

void FirstTimeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    // A copy, because the focused card overrides the border below.
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Card, glaze::Theme::stateOf(this));
    const bool focused = hasFocus();
    if (focused) {
        look.border = theme.colours().accent;
        look.borderWidth = 2;
    }
    // The resting card leaves room around it for the focused growth.
    const QRectF full = QRectF(rect()).adjusted(1, 1, -1, -1);
    // 1 / 1.05 = 0.952 at rest and 1 when fully grown: a 210 px wide place shows a 200 px card,
    // centred so that it grows evenly on all sides.
    const double drawn = _growth / kFocusedGrowth;
    const QSizeF size(full.width() * drawn, full.height() * drawn);
    const QRectF box(full.center() - QPointF(size.width() / 2, size.height() / 2), size);
    theme.paintBox(painter, box, look);

    const QRectF area = box.adjusted(_metrics.padding, _metrics.padding, -_metrics.padding, -_metrics.padding);
    const QRectF symbolRect(area.left(), area.top(), area.width(), _metrics.symbolPx * kSymbolLine);
    // Centres the symbol in its taller line: 64 px in a line of 80 leaves 8 above and 8 below.
    const double symbolInset = (symbolRect.height() - _metrics.symbolPx) / 2;
    widgets::paintPageSymbol(painter, _symbol, symbolRect.adjusted(0, symbolInset, 0, -symbolInset),
                             focused ? theme.colours().accent : look.foreground);

    const QFont titleFont = textFont(_metrics.titlePt, focused);
    painter.setFont(titleFont);
    painter.setPen(look.foreground);
    const double titleTop = symbolRect.bottom() + _metrics.symbolTitleGap;
    const QRectF titleRect(area.left(), titleTop, area.width(), std::max(0.0, area.bottom() - titleTop));
    QRectF titleUsed;
    // `titleUsed` receives the space the wrapped title really took; the description starts below
    // it and moves down when the title needs a second line.
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _title, &titleUsed);

    painter.setFont(textFont(_metrics.descriptionPt, false));
    painter.setPen(theme.colours().muted);
    const double textTop = titleUsed.bottom() + _metrics.titleDescriptionGap;
    painter.drawText(QRectF(area.left(), textTop, area.width(), std::max(0.0, area.bottom() - textTop)),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _description);
}

void FirstTimeCard::keyPressEvent(QKeyEvent* event)
{
    if (!glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // An ignored key goes on to the parent widget, which can use it to move the focus.
        event->ignore();
        return;
    }
    // Auto-repeat is swallowed, so holding the key down runs the action once.
    if (!event->isAutoRepeat())
        activate();
}

void FirstTimeCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release decides: dragging off the widget before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void FirstTimeCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    raise();
    animateTo(kFocusedGrowth);
    // Shows the accent border at once, without waiting for the first tick.
    update();
}

void FirstTimeCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    animateTo(1.0);
    update();
}

}  // namespace korvid::onboarding
