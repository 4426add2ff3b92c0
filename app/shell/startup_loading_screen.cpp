/*
 * Draws the start-up screen: an icon, the app's name, a spinner, the state's current message and a
 * waiting line with moving dots. The message follows the state's change signal, while the spinner
 * and the dots each run on a timer of their own from the given clock. Both work out their phase
 * from the clock's time and not from a count of ticks, so a late tick causes a jump but no lasting
 * drift.
 */
#include "app/shell/startup_loading_screen.h"

#include "app/shell/startup_loading_state.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace korvid::shell {

namespace {

// Spinner and waiting line both tick at this interval, 25 times a second.
constexpr int kTickMs = 40;

QColor iconBlue(const QWidget* widget)
{
    return glaze::Theme::of(widget).colours().info;
}

// A television outline, drawn so the screen needs no image files.
class TvIcon : public QWidget {
public:
    // The size is fixed because the drawing below uses absolute coordinates within 80 x 80.
    explicit TvIcon(QWidget* parent) : QWidget(parent) { setFixedSize(80, 80); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = iconBlue(this);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // Both rectangles go into one path, whose default odd-even fill leaves the inner one
        // empty. What remains is a frame 7 px wide, e.g. from x = 6 to 13 on the left.
        QPainterPath body;
        body.addRoundedRect(QRectF(6, 16, 68, 46), 6, 6);
        body.addRoundedRect(QRectF(13, 23, 54, 32), 3, 3);
        p.drawPath(body);
        p.drawRect(QRectF(26, 66, 28, 5));
        p.setPen(QPen(blue, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 4), QPointF(40, 14));
        p.drawLine(QPointF(50, 4), QPointF(40, 14));
    }
};

// A circular indeterminate spinner, 40 x 40 with a 3 px stroke, turned by the window's clock.
class Spinner : public QWidget {
public:
    Spinner(const glaze::Clock& clock, QWidget* parent)
        : QWidget(parent), _clock(clock), _timer(clock.createTimer(this))
    {
        setFixedSize(40, 40);
        QObject::connect(_timer.get(), &glaze::Timer::timeout, this, qOverload<>(&QWidget::update));
        _timer->start(kTickMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(iconBlue(this), 3, Qt::SolidLine, Qt::RoundCap));
        // One turn takes 1400 ms: at 700 ms into it the angle is 700 * 360 / 1400 = 180 degrees.
        const int angle = static_cast<int>((_clock.monotonicMs() % 1400) * 360 / 1400);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive, so the
        // minus turns the three-quarter arc clockwise. The 2 px inset keeps the 3 px stroke, half
        // of which lies outside the rectangle, within the widget.
        p.drawArc(QRectF(2, 2, 36, 36), -angle * 16, 270 * 16);
    }

private:
    // Held by reference and read at each paint, so the clock must outlive the spinner.
    const glaze::Clock& _clock;
    std::unique_ptr<glaze::Timer> _timer;
};

}  // namespace

AnimatedLoadingText::AnimatedLoadingText(const QString& baseText, const glaze::Clock& clock, QWidget* parent)
    : QLabel(parent), _clock(clock), _baseText(baseText), _startMs(clock.monotonicMs()), _timer(clock.createTimer(this))
{
    setAlignment(Qt::AlignCenter);
    connect(_timer.get(), &glaze::Timer::timeout, this, &AnimatedLoadingText::tick);
    _timer->start(kTickMs);
    // Sets the first text at once; otherwise the label would stay empty until the first timeout.
    tick();
}

AnimatedLoadingText::~AnimatedLoadingText() = default;

int AnimatedLoadingText::dotsAt(double t)
{
    // Rounds 3t to the nearest whole number and adds one, so t from 0 up to 1 gives one to four
    // dots: 0 gives 1, 0.2 gives 2, 0.5 gives 3 and 0.9 gives 4. One and four dots show for half
    // as long as two and three.
    return static_cast<int>(std::floor(3.0 * t + 0.5)) + 1;
}

void AnimatedLoadingText::tick()
{
    const double t = static_cast<double>((_clock.monotonicMs() - _startMs) % kCycleMs) / kCycleMs;
    const QString text = _baseText + QString(dotsAt(t), u'.');
    // Most ticks leave the dot count as it was, and skipping those spares the label needless
    // updates.
    if (text != QLabel::text())
        setText(text);
}

DynamicStartupLoadingScreen::DynamicStartupLoadingScreen(StartupLoadingState& state, const glaze::Clock& clock,
                                                         QWidget* parent)
    : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("DynamicStartupLoadingScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(new TvIcon(this), 0, Qt::AlignHCenter);
    column->addSpacing(32);
    column->addWidget(
        widgets::plainLabel(QStringLiteral("Korvid"), this,
                            {.element = glaze::ThemeElement::Title, .wrap = false, .alignment = Qt::AlignCenter}));
    column->addSpacing(48);
    column->addWidget(new Spinner(clock, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    // Starts from the state's present message, since the signal connected below reports later
    // changes only.
    _message = widgets::plainLabel(state.message(), this,
                                   {.element = glaze::ThemeElement::Text,
                                    .wrap = false,
                                    .alignment = Qt::AlignCenter,
                                    .colour = glaze::Theme::of(this).colours().secondaryText});
    column->addWidget(_message);
    column->addSpacing(48);
    _waiting = new AnimatedLoadingText(QString::fromLatin1(kWaitingText), clock, this);
    glaze::Theme::of(this).apply(_waiting, glaze::ThemeElement::Caption);
    column->addWidget(_waiting);

    // Passing this as the context ends the connection when the screen is destroyed.
    connect(&state, &StartupLoadingState::changed, this, [this] {
        if (_state)
            _message->setText(_state->message());
    });
}

DynamicStartupLoadingScreen::~DynamicStartupLoadingScreen() = default;

QString DynamicStartupLoadingScreen::shownMessage() const
{
    return _message->text();
}

QString DynamicStartupLoadingScreen::shownWaitingLine() const
{
    return _waiting->text();
}

}  // namespace korvid::shell
