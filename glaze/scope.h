#pragma once

#include "glaze/clock.h"

#include <QObject>

#include <QCoroTask>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace glaze {

// What the work started for one window belongs to. Its clock is the window's clock as that work sees it. Closing
// the window ends the scope before anything of the window goes: every timer made by its clock stops for good, every
// coroutine sleeping on it resumes with WaitAbandoned, and whatever is bound to `ending` (the window's network
// replies) ends the same way; after the end every such wait throws WaitAbandoned at once. So a coroutine of a closed
// window unwinds to its guarded starter without touching the window, with no liveness check after its awaits.
// Work that must outlive its window holds what it needs by value. Services that may be held past their window keep
// the scope by shared_ptr and reach the window only through it. GUI thread only.
class Scope final : public QObject {
    Q_OBJECT
public:
    // clock: the engine's clock (GUI thread).
    explicit Scope(const Clock& clock);
    ~Scope() override;  // ends the scope
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Readable as long as the engine's clock, also after the scope has ended.
    [[nodiscard]] const Clock& clock() const;
    [[nodiscard]] bool ended() const { return *_ended; }
    // Throws WaitAbandoned once the scope has ended: for the rare step that reaches the window without a wait of the
    // scope before it.
    void check() const;
    // Ends the scope (once); see above.
    void end();

Q_SIGNALS:
    // Emitted once, inside end(), after the clock stopped: what belongs to the scope ends its waits here.
    void ending();

private:
    class ScopeClock;
    // Also read by timers of the scope's clock made on other threads.
    std::shared_ptr<std::atomic<bool>> _ended = std::make_shared<std::atomic<bool>>(false);
    ScopeClock* _clock;  // kept by the engine's clock; null once that has gone
};

// Awaits task, then throws WaitAbandoned when scope has ended meanwhile: for the waits the scope cannot end early
// (work on the thread pool), so that nothing after them runs for a closed window, not even the handling of a failure
// of that work. The scope's own check after such a wait, in one place. A null scope (work of no window) only awaits.
template <typename T>
QCoro::Task<T> withinScope(std::shared_ptr<const Scope> scope, QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace(true);
        } else {
            result.emplace(co_await std::move(task));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (scope && scope->ended())
        throw WaitAbandoned{};
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

}  // namespace glaze
