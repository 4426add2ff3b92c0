#include "app/guide/guide_clock.h"

#include "glaze/clock.h"

#include <QLocale>
#include <QRegularExpression>

namespace korvid::guide {

namespace {

constexpr int kMinuteMs = 60'000;

// The locale's hour and minute, without the seconds its short form may carry.
QString clockText(const QDateTime& moment)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return QLocale().toString(moment.time(), format);
}

}  // namespace

GuideClock::GuideClock(const glaze::Clock& clock, std::function<void()> rebuild, QWidget* parent)
    : QLabel(parent), _clock(clock), _rebuild(std::move(rebuild)), _shown(clock.now()), _timer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("GuideClock"));
    setTextFormat(Qt::PlainText);
    setText(clockText(_shown));
    const int intoMinuteMs = static_cast<int>(clock.nowMs() % kMinuteMs);
    // The first tick lands on the next whole minute; from then on the clock ticks every minute.
    connect(_timer.get(), &glaze::Timer::timeout, this, [this] {
        tick();
        _timer->start(kMinuteMs);
    });
    _timer->setSingleShot(true);
    _timer->start(intoMinuteMs == 0 ? kMinuteMs : kMinuteMs - intoMinuteMs);
}

GuideClock::~GuideClock() = default;

void GuideClock::tick()
{
    _shown = _clock.now();
    setText(clockText(_shown));
    const int minute = _shown.time().minute();
    if ((minute == 0 || minute == 30) && _rebuild)
        _rebuild();
}

}  // namespace korvid::guide
