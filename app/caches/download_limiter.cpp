#include "app/caches/download_limiter.h"

#include "glaze/wait_abandoned.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace korvid {

// One caller waiting for a place. It resumes once, from the event loop: with a place, or abandoned when the
// limiter went first.
struct DownloadLimiter::Wait {
    std::coroutine_handle<> waiting;  // empty once resumed, or when its frame went first
    bool abandoned = false;

    // Queued on the application, not on the limiter: a limiter that goes meanwhile must not lose the resumption.
    // A place handed over by `giver` is passed on when the waiter's frame went first, and abandoned when the limiter
    // went first.
    static void resumeLater(const std::shared_ptr<Wait>& wait, std::weak_ptr<State> giver = {});
};

struct DownloadLimiter::State : std::enable_shared_from_this<State> {
    int limit = 0;
    int active = 0;
    std::deque<std::shared_ptr<Wait>> waiters;

    bool tryTake()
    {
        if (active >= limit)
            return false;
        ++active;
        return true;
    }

    void release()
    {
        // A waiter whose frame went while it queued takes no place.
        while (!waiters.empty() && !waiters.front()->waiting)
            waiters.pop_front();
        if (waiters.empty()) {
            --active;
            return;
        }
        // The place passes straight to the next waiter; it resumes from the event loop, not inside this call.
        const std::shared_ptr<Wait> next = waiters.front();
        waiters.pop_front();
        Wait::resumeLater(next, weak_from_this());
    }
};

void DownloadLimiter::Wait::resumeLater(const std::shared_ptr<Wait>& wait, std::weak_ptr<State> giver)
{
    const bool handsAPlace = !giver.expired();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait, giver = std::move(giver), handsAPlace] {
            const std::shared_ptr<State> state = giver.lock();
            const std::coroutine_handle<> handle = std::exchange(wait->waiting, {});
            if (!handle) {
                if (state)
                    state->release();
                return;
            }
            if (handsAPlace && !state)
                wait->abandoned = true;
            handle.resume();
        },
        Qt::QueuedConnection);
}

DownloadLimiter::DownloadLimiter(int limit) : _state(std::make_shared<State>())
{
    _state->limit = limit;
}

DownloadLimiter::~DownloadLimiter()
{
    for (const std::shared_ptr<Wait>& wait : _state->waiters) {
        wait->abandoned = true;
        Wait::resumeLater(wait);
    }
}

int DownloadLimiter::active() const
{
    return _state->active;
}

int DownloadLimiter::limit() const
{
    return _state->limit;
}

DownloadLimiter::Slot::~Slot()
{
    if (const std::shared_ptr<State> owner = _owner.lock())
        owner->release();
}

DownloadLimiter::Awaiter::~Awaiter()
{
    // A frame destroyed while it waits is never resumed.
    if (_wait)
        _wait->waiting = {};
}

bool DownloadLimiter::Awaiter::await_ready()
{
    return _state.lock()->tryTake();
}

void DownloadLimiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    _wait = std::make_shared<Wait>(Wait{handle});
    _state.lock()->waiters.push_back(_wait);
}

DownloadLimiter::Slot DownloadLimiter::Awaiter::await_resume()
{
    if (_wait && _wait->abandoned)
        throw glaze::WaitAbandoned{};
    return Slot(_state);
}

}  // namespace korvid
