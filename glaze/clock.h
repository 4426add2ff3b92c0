#pragma once

#include "glaze/wait_abandoned.h"

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glaze {

// A timer made by a Clock. Behaves like QTimer: start() (re)arms it, timeout() fires on the owner's thread.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { _singleShot = singleShot; }
    [[nodiscard]] bool isSingleShot() const { return _singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool _singleShot = false;
};

// The window's clock. Every delay, timer and "now" of the app goes through it so that tests run long waits in
// virtual time. nowMs() and monotonicUs() may be read from any thread; timers belong to the thread that made them.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall time, milliseconds since the Unix epoch.
    [[nodiscard]] virtual std::int64_t nowMs() const = 0;
    // A steady clock for measuring durations, microseconds from an arbitrary start.
    [[nodiscard]] virtual std::int64_t monotonicUs() const = 0;
    [[nodiscard]] virtual std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) const = 0;

    [[nodiscard]] QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    [[nodiscard]] std::int64_t monotonicMs() const { return monotonicUs() / 1000; }

    // Runs fn once after ms on context's thread; nothing happens when context dies first.
    void singleShot(int ms, QObject* context, std::function<void()> fn) const;
    // Completes after ms, on the thread that awaits it. Throws WaitAbandoned when the clock stops first (and at
    // once when it has stopped). Destroying the awaiting coroutine cancels the wait.
    [[nodiscard]] QCoro::Task<> sleep(int ms) const;

    // Ends every pending sleep by throwing WaitAbandoned into its coroutine, now, on the calling thread (which must
    // be the sleepers' thread); later sleeps throw at once. The clock's owner calls it before what those coroutines
    // use goes away; a clock stops itself when destroyed. Without it a sleep whose timer can no longer fire keeps
    // its coroutine, and every coroutine awaiting that one, suspended for good.
    void stop();

protected:
    // Each concrete clock calls stop() first in its destructor, while its timers still work.
    Clock();

private:
    friend class Scope;
    struct Sleeps;
    struct SleepAwaiter;
    std::shared_ptr<Sleeps> _sleeps;  // shared with the pending sleeps, which may outlive the clock
    // The clocks of the scopes made on this one (glaze/scope.h). They stay readable as long as this clock: work on
    // another thread may still read the time of a window whose scope has ended.
    mutable std::vector<std::unique_ptr<Clock>> _scopeClocks;
};

// Real time: QTimer and the system clocks.
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;
    [[nodiscard]] std::int64_t nowMs() const override;
    [[nodiscard]] std::int64_t monotonicUs() const override;
    [[nodiscard]] std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) const override;
};

class VirtualTimer;

// Time that moves only when a test says so. Timers fire inside advance(), in due order (ties in arming order),
// on the calling thread; posted events are processed between firings so queued work runs as it would in real time.
// GUI thread only, except nowMs()/monotonicUs() which any thread may read.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startWallMs = 1'700'000'000'000);
    ~VirtualClock() override;

    [[nodiscard]] std::int64_t nowMs() const override;
    [[nodiscard]] std::int64_t monotonicUs() const override;
    [[nodiscard]] std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) const override;

    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(std::int64_t ms);
    // Moves the wall clock alone (as when the user changes the system time); timers are unaffected.
    void setWallMs(std::int64_t wallMs);
    [[nodiscard]] int activeTimerCount() const;

private:
    friend class VirtualTimer;
    void arm(VirtualTimer* timer, std::int64_t dueUs);
    void disarm(VirtualTimer* timer);

    struct Armed {
        VirtualTimer* timer;
        std::int64_t dueUs;
        std::uint64_t sequence;
    };
    std::atomic<std::int64_t> _monotonicUs{0};
    std::atomic<std::int64_t> _wallOffsetMs;
    mutable std::vector<Armed> _armed;
    // Every live timer of this clock, armed or not: they outlive it detached.
    mutable std::vector<VirtualTimer*> _timers;
    std::uint64_t _sequence = 0;
};

}  // namespace glaze
