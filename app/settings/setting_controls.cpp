/*
 * Paints the settings controls and turns keys and clicks into calls to their owner's callbacks.
 * The base class handles activation and offers a focus frame; the slider adds its own arrow keys
 * and click handling. A control does not change itself: activating a switch leaves _on alone, and
 * the slider hands out a new value without storing it. The owner answers with setOn, setValue or
 * setText, which store the state and ask for a repaint.
 */
#include "app/settings/setting_controls.h"

#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvid::settings {

namespace {
constexpr int kRowHeight = 56;
constexpr int kRadius = 8;
const QColor kFocusBlue(33, 150, 243);
const QColor kFocusFill(33, 150, 243, 40);
const QColor kSwitchOn(76, 175, 80);
const QColor kSwitchOff(117, 117, 117);
const QColor kResetFill(66, 66, 66);
}  // namespace

// --- SettingControl ---

SettingControl::SettingControl(const QString& focusLabel, std::function<void()> action, QWidget* parent)
    : QWidget(parent), _action(std::move(action))
{
    setObjectName(focusLabel);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SettingControl::activate()
{
    if (_action)
        _action();
}

void SettingControl::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // Repeats of a held key are accepted but do nothing: holding Enter activates once, and the
        // repeats do not reach the parent either.
        if (!event->isAutoRepeat())
            activate();
        return;
    }
    // An ignored key event goes on to the parent widget; Up and Down reach the screen this way.
    event->ignore();
}

void SettingControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that got the press, even when the pointer has left it, so
    // dragging off the control cancels the click.
    if (rect().contains(event->position().toPoint()))
        activate();
}

void SettingControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SettingControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SettingControl::paintFrame(QPainter& painter) const
{
    if (!hasFocus())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kFocusBlue, 2));
    painter.setBrush(kFocusFill);
    // The 2-pixel pen straddles the edge of its rectangle; the 1-pixel inset keeps the outer half
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
}

// --- SettingSwitch ---

SettingSwitch::SettingSwitch(const QString& focusLabel, QString title, QString subtitle, std::function<void()> toggle,
                             QWidget* parent)
    : SettingControl(focusLabel, std::move(toggle), parent), _title(std::move(title)), _subtitle(std::move(subtitle))
{
}

void SettingSwitch::setOn(bool on)
{
    if (_on == on)
        return;
    _on = on;
    update();
}

QSize SettingSwitch::sizeHint() const
{
    return {360, kRowHeight};
}

void SettingSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFrame(painter);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QRect text = rect().adjusted(12, 6, -72, -6);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(theme.colours().onSurface);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, _title);
    painter.setFont(font());
    painter.setPen(theme.colours().secondaryText);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, _subtitle);

    const QColor colour = _on ? kSwitchOn : kSwitchOff;
    const QRectF track(width() - 60, height() / 2.0 - 8, 40, 16);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 128));
    painter.drawRoundedRect(track, 8, 8);
    painter.setBrush(colour);
    // The 20-pixel thumb stays within the track's length: at a width of 360 the track runs from
    // 300 to 340, and the thumb starts at 320 when on, at 300 when off.
    const double x = _on ? track.right() - 20 : track.left();
    painter.drawEllipse(QRectF(x, track.top() - 2, 20, 20));
}

// --- SettingSlider ---

SettingSlider::SettingSlider(const QString& focusLabel, SliderRange range, std::function<QString(double)> format,
                             std::function<void(double)> changed, std::function<void()> activated, QWidget* parent)
    : SettingControl(focusLabel, std::move(activated), parent),
      _range(range),
      _format(std::move(format)),
      _changed(std::move(changed))
{
}

void SettingSlider::setValue(double value)
{
    _value = value;
    update();
}

QSize SettingSlider::sizeHint() const
{
    return {360, 44};
}

void SettingSlider::offer(double value)
{
    // At the end of the range a further step gives the same value back, so the callback is not
    // run. The thumb stays put until the owner calls setValue.
    if (value != _value && _changed)
        _changed(value);
}

void SettingSlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        offer(_range.stepped(_value, event->key() == Qt::Key_Right ? 1 : -1));
        return;
    }
    SettingControl::keyPressEvent(event);
}

QRect SettingSlider::trackRect() const
{
    // Painting and clicking share this rectangle, so a click lands where the thumb is then drawn.
    // At a width of 360 it starts at 16 and is 214 wide; the value text stands to its right.
    return rect().adjusted(16, 0, -130, 0);
}

void SettingSlider::mouseReleaseEvent(QMouseEvent* event)
{
    const QRect track = trackRect();
    // A widget no wider than the two margins has no track, and the division below needs a positive
    // width.
    if (track.width() <= 0 || !rect().contains(event->position().toPoint()))
        return;
    // Clicks beside the track give the nearer end. At a width of 360 and a range of 0.3 to 10, a
    // click at x = 123 is (123 - 16) / 214 = 0.5 of the way and offers 5.15: clicks are not
    // snapped to steps. The base class's handler is not called, so a click does not run the
    // activation callback.
    const double share = std::clamp((event->position().x() - track.left()) / track.width(), 0.0, 1.0);
    offer(roundToHundredths(_range.minimum + share * (_range.maximum - _range.minimum)));
}

void SettingSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFrame(painter);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QColor active = hasFocus() ? kFocusBlue : theme.colours().inactive;
    const QRect track = trackRect();
    // With a range of 0.3 to 10 a stored 20 gives a share of 1, while valueText() still formats
    // 20. The maximum must lie above the minimum, or this divides by zero.
    const double share = (_range.clamped(_value) - _range.minimum) / (_range.maximum - _range.minimum);
    const double thumbX = track.left() + share * track.width();
    const double y = height() / 2.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.colours().divider, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(track.left(), y), QPointF(track.right(), y));
    painter.setPen(QPen(active, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(track.left(), y), QPointF(thumbX, y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(active);
    painter.drawEllipse(QPointF(thumbX, y), 9, 9);
    painter.setPen(theme.colours().onSurface);
    painter.drawText(rect().adjusted(width() - 120, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, valueText());
}

// --- ActionButton ---

ActionButton::ActionButton(const QString& focusLabel, QString text, std::function<void()> action, QWidget* parent)
    : SettingControl(focusLabel, std::move(action), parent), _text(std::move(text))
{
}

QSize ActionButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(_text) + 40, 40};
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    // The widget keeps its size and just the painted box grows with focus, so neighbouring
    // controls do not move.
    const QRectF box = focused ? QRectF(rect()).adjusted(1, 1, -1, -1) : QRectF(rect()).adjusted(6, 4, -6, -4);
    painter.setPen(focused ? QPen(kFocusBlue, 2) : QPen(Qt::NoPen));
    painter.setBrush(focused ? kFocusBlue.darker(150) : kResetFill);
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(focused ? QColor(Qt::white) : QColor(255, 255, 255, 150));
    painter.drawText(box, Qt::AlignCenter, _text);
}

// --- ChoiceLine ---

ChoiceLine::ChoiceLine(const QString& focusLabel, std::function<void()> open, QWidget* parent)
    : SettingControl(focusLabel, std::move(open), parent)
{
}

void ChoiceLine::setText(const QString& text)
{
    _text = text;
    update();
}

QSize ChoiceLine::sizeHint() const
{
    return {360, 44};
}

void ChoiceLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFrame(painter);
    painter.setPen(glaze::Theme::of(this).colours().onSurface);
    // The arrow is added while painting, so text() gives back exactly what setText was handed.
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     _text + QStringLiteral("  \u25BE"));
}

}  // namespace korvid::settings
