#include "app/onboarding/first_time_card.h"

#include "glaze/clock.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvid::onboarding {

namespace {

constexpr double kFocusedGrowth = 1.05;
constexpr int kGrowMs = 200;
constexpr int kFrameMs = 16;

double easeInOut(double t)
{
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

}  // namespace

FirstTimeCard::FirstTimeCard(const glaze::Clock& clock, QString symbol, QString title, QString description,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      _clock(clock),
      _symbol(std::move(symbol)),
      _title(std::move(title)),
      _description(std::move(description)),
      _action(std::move(action)),
      _animation(clock.createTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_title);
    connect(_animation.get(), &glaze::Timer::timeout, this, &FirstTimeCard::onAnimationTick);
}

FirstTimeCard::~FirstTimeCard() = default;

void FirstTimeCard::setMetrics(const FirstTimeMetrics& metrics)
{
    _metrics = metrics;
    const int height = metrics.padding * 2 + metrics.symbolPx + metrics.symbolTitleGap + metrics.titleDescriptionGap +
                       4 * metrics.descriptionPt + 2 * metrics.titlePt;
    setMinimumHeight(height);
    update();
}

void FirstTimeCard::activate()
{
    if (_action)
        _action();
}

void FirstTimeCard::animateTo(double growth)
{
    _from = _growth;
    _to = growth;
    _startMs = _clock.monotonicMs();
    _animation->start(kFrameMs);
}

void FirstTimeCard::onAnimationTick()
{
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
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Card, glaze::Theme::stateOf(this));
    const bool focused = hasFocus();
    if (focused) {
        look.border = theme.colours().accent;
        look.borderWidth = 2;
    }
    // The resting card leaves room around it for the focused growth.
    const QRectF full = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double drawn = _growth / kFocusedGrowth;
    const QSizeF size(full.width() * drawn, full.height() * drawn);
    const QRectF box(full.center() - QPointF(size.width() / 2, size.height() / 2), size);
    theme.paintBox(painter, box, look);

    const QRectF area = box.adjusted(_metrics.padding, _metrics.padding, -_metrics.padding, -_metrics.padding);
    QFont symbolFont = look.font;
    symbolFont.setPixelSize(_metrics.symbolPx);
    painter.setFont(symbolFont);
    painter.setPen(focused ? theme.colours().accent : look.foreground);
    const QRectF symbolRect(area.left(), area.top(), area.width(), _metrics.symbolPx * 1.25);
    painter.drawText(symbolRect, Qt::AlignCenter, _symbol);

    QFont titleFont = look.font;
    titleFont.setPointSize(_metrics.titlePt);
    titleFont.setBold(focused);
    painter.setFont(titleFont);
    painter.setPen(look.foreground);
    const double titleTop = symbolRect.bottom() + _metrics.symbolTitleGap;
    const double titleHeight = QFontMetricsF(titleFont).height() * 2;
    const QRectF titleRect(area.left(), titleTop, area.width(), titleHeight);
    QRectF titleUsed;
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _title, &titleUsed);

    QFont textFont = look.font;
    textFont.setPointSize(_metrics.descriptionPt);
    painter.setFont(textFont);
    painter.setPen(theme.colours().muted);
    const double textTop = titleUsed.bottom() + _metrics.titleDescriptionGap;
    painter.drawText(QRectF(area.left(), textTop, area.width(), std::max(0.0, area.bottom() - textTop)),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _description);
}

void FirstTimeCard::keyPressEvent(QKeyEvent* event)
{
    if (!glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        event->ignore();
        return;
    }
    if (!event->isAutoRepeat())
        activate();
}

void FirstTimeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void FirstTimeCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    raise();
    animateTo(kFocusedGrowth);
    update();
}

void FirstTimeCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    animateTo(1.0);
    update();
}

}  // namespace korvid::onboarding
