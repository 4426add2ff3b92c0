#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace korvid {

// At most `limit` downloads at a time; further callers wait in arrival order. Belongs to one thread (its
// waiters are resumed through that thread's event loop). It may go before the work that waits in it or holds a
// place (a window's cache goes at its close while the window's downloads unwind): a place then frees nothing, and
// every waiter not yet resumed resumes with WaitAbandoned and never touches it again.
class DownloadLimiter {
    struct State;
    struct Wait;

public:
    explicit DownloadLimiter(int limit);
    ~DownloadLimiter();
    DownloadLimiter(const DownloadLimiter&) = delete;
    DownloadLimiter& operator=(const DownloadLimiter&) = delete;

    // Holds one of the places until it dies.
    class Slot {
    public:
        explicit Slot(std::weak_ptr<State> owner) : _owner(std::move(owner)) {}
        Slot(Slot&& other) noexcept : _owner(std::exchange(other._owner, {})) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        std::weak_ptr<State> _owner;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        ~Awaiter();
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Slot await_resume();

    private:
        std::weak_ptr<State> _state;
        std::shared_ptr<Wait> _wait;
    };

    // co_await acquire() gives a Slot once a place is free.
    Awaiter acquire() { return Awaiter{_state}; }

    int active() const;
    int limit() const;

private:
    std::shared_ptr<State> _state;
};

}  // namespace korvid
