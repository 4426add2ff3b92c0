#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {

// Runs its callback at once, then at most once per interval: calls that arrive while the interval runs are held
// as one pending call, made when the interval ends (or at flush()). Owner's thread only (the GUI thread).
class ThrottledNotifier : public QObject {
    Q_OBJECT
public:
    ThrottledNotifier(const glaze::Clock& clock, int intervalMs, std::function<void()> callback,
                      QObject* parent = nullptr);
    ~ThrottledNotifier() override;

    void notify();
    // Makes a pending call now (cancelling the running interval); does nothing when nothing is pending.
    void flush();
    bool pending() const { return _pending; }

private:
    void expired();

    const glaze::Clock& _clock;
    int _intervalMs;
    std::function<void()> _callback;
    std::unique_ptr<glaze::Timer> _timer;  // present while an interval runs
    bool _pending = false;
};

}  // namespace korvid
