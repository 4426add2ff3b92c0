#include "bench/ui_probes.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace korvid::bench {

namespace {

// CPU time of the calling thread in ns: what it worked, whatever else the machine ran meanwhile.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Time the calling thread has waited for a CPU while ready to run, in ns, from the kernel's scheduling figures;
// none where they are not kept. Read into a buffer on the stack: a stream's buffer comes from the allocator, whose
// lock a worker thread may hold when the machine is loaded, and the meter then measured its own waits.
std::optional<qint64> threadRunQueueNs()
{
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::array<char, 128> text{};
    const ssize_t length = ::read(file, text.data(), text.size() - 1);
    ::close(file);
    if (length <= 0)
        return std::nullopt;
    long long running = 0;
    long long waiting = 0;
    if (std::sscanf(text.data(), "%lld %lld", &running, &waiting) != 2)
        return std::nullopt;
    return static_cast<qint64>(waiting);
}

}  // namespace

GapMeter::GapMeter()
{
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
        const qint64 now = _clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const std::optional<qint64> runQueue = threadRunQueueNs();
        if (_last > 0) {
            const qint64 gap = now - _last;
            const qint64 waited = runQueue ? *runQueue - _lastRunQueue : 0;
            _maxGapMs = std::max(_maxGapMs, static_cast<double>(gap) / 1e6);
            _maxBusyMs = std::max(_maxBusyMs, static_cast<double>(cpu - _lastCpu) / 1e6);
            _maxHeldMs = std::max(_maxHeldMs, static_cast<double>(std::max<qint64>(0, gap - waited)) / 1e6);
        }
        _last = now;
        _lastCpu = cpu;
        _lastRunQueue = runQueue.value_or(0);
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
