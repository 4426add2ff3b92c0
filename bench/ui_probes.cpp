#include "bench/ui_probes.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <utility>

namespace korvid::bench {

namespace {

// CPU time of the calling thread in ns: what it worked, whatever else the machine ran meanwhile.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

GapMeter::GapMeter()
{
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
        const qint64 now = _clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (_last > 0) {
            _maxGapMs = std::max(_maxGapMs, static_cast<double>(now - _last) / 1e6);
            _maxBusyMs = std::max(_maxBusyMs, static_cast<double>(cpu - _lastCpu) / 1e6);
        }
        _last = now;
        _lastCpu = cpu;
    });
    _clock.start();
    _timer.start();
}

double GapMeter::phase()
{
    const double gap = _maxGapMs - _reported;
    _reported = std::max(_reported, _maxGapMs);
    return std::max(0.0, gap);
}

bool PaintWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint && onPaint)
        std::exchange(onPaint, nullptr)();
    return false;
}

void runFor(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void key(QWidget* target, int k, QEvent::Type type)
{
    QKeyEvent event(type, k, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

std::string posterPng()
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace korvid::bench
