/*
 * Wraps the engine's clock for one scope, so that ending the scope also stops the timers made
 * through it. The engine's clock owns the wrapper and the scope keeps a raw pointer, which the
 * wrapper's destructor clears. Scope, wrapper and timers share one atomic flag by shared_ptr, so a
 * timer can still read it after the scope object has gone.
 */
#include "glaze/scope.h"

#include <QPointer>

namespace glaze {

namespace {

// A timer of the engine's clock that stops for good when its scope ends.
class ScopeTimer final : public Timer {
public:
    ScopeTimer(std::shared_ptr<const std::atomic<bool>> ended, Scope* scope, std::unique_ptr<Timer> inner,
               QObject* parent)
        : Timer(parent), _ended(std::move(ended)), _inner(std::move(inner))
    {
        connect(_inner.get(), &Timer::timeout, this, &Timer::timeout);
        if (scope)
            connect(scope, &Scope::ending, this, [this] { _inner->stop(); });
    }
    void start(int intervalMs) override
    {
        // Without this check a restart after the end would bring the timer back, since the signal
        // that stops it is emitted only once.
        if (*_ended)
            return;
        // The mode is copied at each start because callers set it on this outer timer, not on the
        // inner one.
        _inner->setSingleShot(_singleShot);
        _inner->start(intervalMs);
    }
    void stop() override { _inner->stop(); }
    [[nodiscard]] bool isActive() const override { return _inner->isActive(); }

private:
    std::shared_ptr<const std::atomic<bool>> _ended;
    std::unique_ptr<Timer> _inner;
};

}  // namespace

// The engine's time; its timers and sleeps end with the scope.
class Scope::ScopeClock final : public Clock {
public:
    ScopeClock(Scope& scope, std::shared_ptr<const std::atomic<bool>> ended, const Clock& engineClock)
        : _scope(&scope), _ended(std::move(ended)), _engine(engineClock)
    {
    }
    ~ScopeClock() override
    {
        stop();
        // The engine's clock goes first (a test's clock before a service that still holds the scope).
        if (_scope)
            _scope->_clock = nullptr;
    }

    [[nodiscard]] std::int64_t nowMs() const override { return _engine.nowMs(); }
    [[nodiscard]] std::int64_t monotonicUs() const override { return _engine.monotonicUs(); }
    [[nodiscard]] std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) const override
    {
        return std::make_unique<ScopeTimer>(_ended, _scope.data(), _engine.createTimer(), parent);
    }

private:
    QPointer<Scope> _scope;
    std::shared_ptr<const std::atomic<bool>> _ended;
    const Clock& _engine;
};

Scope::Scope(const Clock& clock)
{
    auto made = std::make_unique<ScopeClock>(*this, _ended, clock);
    _clock = made.get();
    clock._scopeClocks.push_back(std::move(made));
}

Scope::~Scope()
{
    end();
}

const Clock& Scope::clock() const
{
    return *_clock;
}

void Scope::check() const
{
    if (ended())
        throw WaitAbandoned{};
}

void Scope::end()
{
    if (ended())
        return;
    // The flag is set before the clock stops and the signal goes out, so code resumed by either
    // finds the scope ended and cannot start a timer.
    _ended->store(true);
    if (_clock)
        _clock->stop();
    Q_EMIT ending();
}

}  // namespace glaze
