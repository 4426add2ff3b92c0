#pragma once

#include <QObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace korvid {

// At most `limit` downloads at a time; further callers wait in arrival order. Belongs to one thread (its
// waiters are resumed through that thread's event loop); waiters still queued when it dies are never resumed.
class DownloadLimiter {
public:
    explicit DownloadLimiter(int limit) : _limit(limit) {}
    DownloadLimiter(const DownloadLimiter&) = delete;
    DownloadLimiter& operator=(const DownloadLimiter&) = delete;

    // Holds one of the places until it dies.
    class Slot {
    public:
        explicit Slot(DownloadLimiter* owner) : _owner(owner) {}
        Slot(Slot&& other) noexcept : _owner(std::exchange(other._owner, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot()
        {
            if (_owner)
                _owner->release();
        }

    private:
        DownloadLimiter* _owner;
    };

    struct Awaiter {
        DownloadLimiter& limiter;
        bool await_ready() { return limiter.tryTake(); }
        void await_suspend(std::coroutine_handle<> handle) { limiter._waiters.push_back(handle); }
        Slot await_resume() { return Slot(&limiter); }
    };

    // co_await acquire() gives a Slot once a place is free.
    Awaiter acquire() { return Awaiter{*this}; }

    int active() const { return _active; }
    int limit() const { return _limit; }

private:
    bool tryTake();
    void release();

    int _limit;
    int _active = 0;
    std::deque<std::coroutine_handle<>> _waiters;
    QObject _context;  // queued resumptions die with the limiter
};

}  // namespace korvid
