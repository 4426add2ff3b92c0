#pragma once

#include "glaze/wait_abandoned.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>

namespace glaze {

// Awaits the next emission of a signal of sender (its arguments are not kept). The waiting coroutine is resumed
// inside the emission, or with WaitAbandoned thrown into it when the sender is destroyed first (at once when it is
// gone already). QCoro's signal wait hands over through a queued call, which is dropped with the sender or with an
// event loop that no longer runs, leaving the waiting frames for ever; this wait always ends.
// Keep it in a named variable: `glaze::SignalWait wait(obj, &Obj::done); co_await wait;` (GCC 12 mishandles the
// lifetime of temporaries inside co_await expressions). GUI or worker thread of the sender only.
template <typename T, typename Signal>
class SignalWait {
public:
    SignalWait(T* sender, Signal signal) : _sender(sender), _signal(signal) {}
    // QCoro copies the awaiter into the co_await; only the copy that suspends connects.
    SignalWait(const SignalWait& other) : _sender(other._sender), _signal(other._signal) {}
    SignalWait& operator=(const SignalWait&) = delete;
    ~SignalWait() { disconnect(); }

    [[nodiscard]] bool await_ready() const noexcept { return !_sender; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        _emitted = QObject::connect(_sender.data(), _signal, [this, waiter] {
            disconnect();
            waiter.resume();
        });
        _destroyed = QObject::connect(_sender.data(), &QObject::destroyed, [this, waiter] {
            disconnect();
            _abandoned = true;
            waiter.resume();
        });
    }
    void await_resume() const
    {
        if (_abandoned || !_sender)
            throw WaitAbandoned{};
    }

private:
    void disconnect()
    {
        QObject::disconnect(_emitted);
        QObject::disconnect(_destroyed);
    }

    QPointer<T> _sender;
    Signal _signal;
    QMetaObject::Connection _emitted;
    QMetaObject::Connection _destroyed;
    bool _abandoned = false;
};

}  // namespace glaze
