#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QKeyEvent;

namespace glaze {

class Clock;
class Timer;

// Repeats an action while a key is held, timed by the window's clock: one step at the press, then, after
// initialDelayMs, one step every intervalMs until the key is released or stop() is called. The system's own
// auto-repeat presses are ignored, so the rate is the same on every desktop. Whether a key repeats is the
// caller's choice: moves repeat, OK and Back do not. GUI thread only.
class KeyRepeat : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int initialDelayMs = 350;
        int intervalMs = 16;
    };

    explicit KeyRepeat(const Clock& clock, QObject* parent = nullptr);
    KeyRepeat(const Clock& clock, Timing timing, QObject* parent = nullptr);
    ~KeyRepeat() override;

    // A press of key: runs step now and arms the repeat (replacing any key held before). An auto-repeat press
    // of the key being held is swallowed. Returns true when the event was consumed.
    bool press(const QKeyEvent& event, std::function<void()> step);
    // A release of the held key stops the repeat; auto-repeat releases are ignored. True when it was the held key.
    bool release(const QKeyEvent& event);
    // Stops repeating (focus lost, screen closed).
    void stop();

    [[nodiscard]] bool isRepeating() const { return _key != 0; }
    [[nodiscard]] int heldKey() const { return _key; }
    [[nodiscard]] Timing timing() const { return _timing; }
    void setTiming(Timing timing) { _timing = timing; }

private:
    void onTimeout();

    Timing _timing;
    std::unique_ptr<Timer> _timer;
    std::function<void()> _step;
    int _key = 0;
    bool _inInterval = false;
};

}  // namespace glaze
