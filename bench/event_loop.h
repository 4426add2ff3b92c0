#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace korvid::bench {

// The largest pause of the event loop: a 1-ms timer notes how late each of its ticks comes.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (_last > 0)
                _maxGapMs = std::max(_maxGapMs, (now - _last) / 1e6);
            _last = now;
        });
        _clock.start();
        _timer.start();
    }
    double maxGapMs() const { return _maxGapMs; }
    // The largest gap since the last call (for the per-phase line on standard error).
    double phase()
    {
        const double gap = _maxGapMs - _reported;
        _reported = std::max(_reported, _maxGapMs);
        return std::max(0.0, gap);
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _maxGapMs = 0;
    double _reported = 0;
};

// Lets the event loop run for `ms`.
inline void runFor(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace korvid::bench
