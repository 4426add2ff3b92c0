/*
 * Gives the app delays and coroutine sleeps that run alike on real and on virtual time.
 * singleShot() and sleep() are built on createTimer() alone, so each concrete clock supplies just
 * its timers and its two time readings. A sleep enters itself in a list shared with the clock and
 * leaves it when its timer fires, when its coroutine is destroyed or when stop() abandons it. The
 * virtual clock keeps its armed timers in a list of its own, which advance() works through by due
 * time.
 */
#include "glaze/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <mutex>

namespace glaze {

void Clock::singleShot(int ms, QObject* context, std::function<void()> fn) const
{
    // The timer is a child of context: it dies with it, and so does the pending call.
    Timer* timer = createTimer(context).release();
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, context, [timer, fn = std::move(fn)]() {
        // Asked for before fn runs, since fn may destroy context and the timer with it. Deleting
        // at once would destroy the timer inside its own signal.
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}

// The sleeps waiting on one clock. The mutex only guards the list; every sleep and stop() run on one thread.
struct Clock::Sleeps {
    std::mutex mutex;
    bool stopped = false;
    std::vector<SleepAwaiter*> pending;
};

// One pending sleep, living in the sleeping coroutine's frame: resumed by its timer, or abandoned by stop().
struct Clock::SleepAwaiter {
    std::shared_ptr<Sleeps> sleeps;
    Timer* timer;
    int ms;
    std::coroutine_handle<> waiting;
    bool abandoned = false;

    SleepAwaiter(std::shared_ptr<Sleeps> all, Timer* sleepTimer, int sleepMs)
        : sleeps(std::move(all)), timer(sleepTimer), ms(sleepMs)
    {
    }
    // QCoro copies the awaiter into the co_await; the copy that suspends is the one registered and resumed.
    SleepAwaiter(const SleepAwaiter&) = default;
    // Takes a destroyed coroutine's sleep off the list, so that stop() cannot resume a dead frame.
    // For a copy that was never registered this does nothing, as the list is searched by address.
    ~SleepAwaiter() { forget(); }

    // Even sleep(0) goes through await_suspend(), and so through the test for a stopped clock.
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        {
            std::lock_guard lock(sleeps->mutex);
            if (sleeps->stopped) {
                abandoned = true;
                // Returning false continues the coroutine at once, and await_resume() then throws.
                return false;
            }
            sleeps->pending.push_back(this);
        }
        waiting = handle;
        QObject::connect(timer, &Timer::timeout, [this] {
            // Off the list first: the resumed coroutine may call stop(), which must not resume it
            // again, and this awaiter may be gone once resume() returns.
            forget();
            waiting.resume();
        });
        timer->start(ms);
        return true;
    }
    void await_resume() const
    {
        if (abandoned)
            throw WaitAbandoned{};
    }

    void forget()
    {
        std::lock_guard lock(sleeps->mutex);
        std::erase(sleeps->pending, this);
    }
};

Clock::Clock() : _sleeps(std::make_shared<Sleeps>()) {}

QCoro::Task<> Clock::sleep(int ms) const
{
    // Declared before the awaiter and so destroyed after it. Both live in the coroutine's frame,
    // and destroying that ends the wait.
    std::unique_ptr<Timer> timer = createTimer();
    timer->setSingleShot(true);
    // A named awaiter: GCC 12 mishandles the lifetime of temporaries inside co_await expressions.
    SleepAwaiter awaiter(_sleeps, timer.get(), ms);
    co_await awaiter;
}

void Clock::stop()
{
    // One at a time: resuming a sleeper may end other sleeps, which then leave the list themselves.
    for (;;) {
        SleepAwaiter* next = nullptr;
        {
            std::lock_guard lock(_sleeps->mutex);
            // Set before the first sleeper is resumed: one that catches the exception and sleeps
            // again is thrown out at once instead of joining the list, so the loop comes to an
            // end.
            _sleeps->stopped = true;
            if (_sleeps->pending.empty())
                return;
            next = _sleeps->pending.front();
            _sleeps->pending.erase(_sleeps->pending.begin());
        }
        // The lock is released by now, because the resumed coroutine may take it again in
        // forget(). The awaiter may not be touched after resume().
        next->abandoned = true;
        next->timer->stop();
        next->waiting.resume();
    }
}

namespace {

class SystemTimer final : public Timer {
public:
    explicit SystemTimer(QObject* parent) : Timer(parent)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, &Timer::timeout);
    }
    void start(int intervalMs) override
    {
        // Taken over at each start, so a setSingleShot() on a running timer counts from the next
        // start.
        _timer.setSingleShot(_singleShot);
        _timer.start(intervalMs);
    }
    void stop() override { _timer.stop(); }
    [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

}  // namespace

SystemClock::~SystemClock()
{
    // Not left to the base's destructor: a resumed coroutine may still ask for the time or a
    // timer, and those overrides would be gone by then.
    stop();
}

std::int64_t SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t SystemClock::monotonicUs() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Timer> SystemClock::createTimer(QObject* parent) const
{
    return std::make_unique<SystemTimer>(parent);
}

class VirtualTimer final : public Timer {
public:
    VirtualTimer(VirtualClock& clock, QObject* parent) : Timer(parent), _clock(&clock)
    {
        _clock->_timers.push_back(this);
    }
    ~VirtualTimer() override
    {
        if (_clock) {
            // Without this advance() would fire a timer that no longer exists.
            _clock->disarm(this);
            std::erase(_clock->_timers, this);
        }
    }
    void start(int intervalMs) override
    {
        if (!_clock)
            return;
        _interval = std::max(0, intervalMs);
        _clock->arm(this, _clock->monotonicUs() + std::int64_t{_interval} * 1000);
    }
    void stop() override
    {
        if (_clock)
            _clock->disarm(this);
    }
    [[nodiscard]] bool isActive() const override { return _active; }

    // A repeating timer is armed again before timeout(), so a slot can still stop it. Its next due
    // time counts from the present one: every 100 ms from 0, advance(250) fires at 100 and 200 and
    // leaves 300 armed. The 1 ms minimum keeps a zero interval from falling due at the same moment
    // forever.
    void fire()
    {
        if (_singleShot)
            _active = false;
        else if (_clock)
            _clock->arm(this, _clock->monotonicUs() + std::int64_t{std::max(1, _interval)} * 1000);
        Q_EMIT timeout();
    }
    void detach()
    {
        _clock = nullptr;
        _active = false;
    }

    bool _active = false;

private:
    VirtualClock* _clock;
    int _interval = 0;
};

VirtualClock::VirtualClock(std::int64_t startWallMs) : _wallOffsetMs(startWallMs) {}

VirtualClock::~VirtualClock()
{
    stop();
    // Timers may outlive the clock; detached, they ignore start() and stop() and no longer reach
    // into its lists.
    for (VirtualTimer* timer : _timers)
        timer->detach();
}

std::int64_t VirtualClock::nowMs() const
{
    return _wallOffsetMs.load() + _monotonicUs.load() / 1000;
}

std::int64_t VirtualClock::monotonicUs() const
{
    return _monotonicUs.load();
}

std::unique_ptr<Timer> VirtualClock::createTimer(QObject* parent) const
{
    // Timers register themselves in the clock; the clock is logically mutable here.
    return std::make_unique<VirtualTimer>(const_cast<VirtualClock&>(*this), parent);
}

void VirtualClock::arm(VirtualTimer* timer, std::int64_t dueUs)
{
    // Keeps one entry per timer. Starting again also takes a new sequence number, which puts the
    // timer behind others due at the same moment.
    disarm(timer);
    _armed.push_back({timer, dueUs, _sequence++});
    timer->_active = true;
}

void VirtualClock::disarm(VirtualTimer* timer)
{
    std::erase_if(_armed, [timer](const Armed& a) { return a.timer == timer; });
    timer->_active = false;
}

void VirtualClock::advance(std::int64_t ms)
{
    const std::int64_t targetUs = _monotonicUs.load() + ms * 1000;
    QCoreApplication::sendPostedEvents();
    for (;;) {
        // Searched afresh each round, since a slot or a posted event may have armed, stopped or
        // deleted timers. One due exactly at the target still fires.
        auto next = std::min_element(_armed.begin(), _armed.end(), [](const Armed& a, const Armed& b) {
            return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.sequence < b.sequence;
        });
        if (next == _armed.end() || next->dueUs > targetUs)
            break;
        VirtualTimer* timer = next->timer;
        _monotonicUs.store(std::max(_monotonicUs.load(), next->dueUs));
        // Removed before firing, so that the slot can start the same timer again without losing
        // the new entry.
        _armed.erase(next);
        timer->_active = false;
        timer->fire();
        QCoreApplication::sendPostedEvents();
    }
    _monotonicUs.store(targetUs);
    QCoreApplication::sendPostedEvents();
}

void VirtualClock::setWallMs(std::int64_t wallMs)
{
    // Stores the wall time at monotonic zero: setting 5000 when 2,000,000 us have passed stores
    // 3000, and nowMs() adds the 2000 back.
    _wallOffsetMs.store(wallMs - _monotonicUs.load() / 1000);
}

int VirtualClock::activeTimerCount() const
{
    // A single-shot timer that has fired no longer counts; a repeating one does until it is
    // stopped.
    return static_cast<int>(_armed.size());
}

}  // namespace glaze
