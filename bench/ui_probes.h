#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

class QWidget;

namespace korvid::bench {

// The largest pause of the event loop: a 1-ms timer notes how late each of its ticks comes.
class GapMeter : public QObject {
public:
    GapMeter();
    double maxGapMs() const { return _maxGapMs; }
    // The most CPU time the GUI thread spent between two ticks: its longest stretch of work, which, unlike the
    // gap, does not grow when the machine is busy with other processes.
    double maxBusyMs() const { return _maxBusyMs; }
    // The longest gap less the time the GUI thread spent waiting for a CPU meanwhile: its own work and the waits it
    // blocked in (locks, disk), which other processes on a loaded machine do not lengthen. The gap itself where the
    // kernel keeps no scheduling figures.
    double maxHeldMs() const { return _maxHeldMs; }
    // The largest gap since the last call (for the per-phase line on standard error).
    double phase();

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _lastRunQueue = 0;
    double _maxGapMs = 0;
    double _maxBusyMs = 0;
    double _maxHeldMs = 0;
    double _reported = 0;
};

// Calls onPaint once, at the first paint of the widget it watches.
class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Runs the event loop for ms of real time.
void runFor(int ms);
// Sends one key event to the target.
void key(QWidget* target, int k, QEvent::Type type = QEvent::KeyPress);
// A 300 x 450 PNG poster.
std::string posterPng();

}  // namespace korvid::bench
