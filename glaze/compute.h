#pragma once

#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <type_traits>
#include <utility>

namespace glaze {

// Runs fn once on the shared thread pool and completes with its result on the awaiting thread. fn must own
// everything it touches (capture by value or move); the result is moved back whole, never copied: a large result
// copied on the awaiting thread costs it an allocation per element, and the pool's original is then freed there
// too. An exception thrown by fn is rethrown to the awaiter.
// GCC 12 destroys a lambda's captures twice when the lambda is written inside the co_await expression itself;
// make the task in its own statement first: `auto task = compute([s] {...}); auto r = co_await std::move(task);`
template <typename Fn>
auto compute(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    try {
        QFuture<Result> future = QtConcurrent::run(std::move(fn));
        // Awaiting the future itself would hand back a copy of its result.
        co_await qCoro(QFuture<void>(future)).waitForFinished();
        if constexpr (!std::is_void_v<Result>)
            co_return future.takeResult();
    } catch (const QUnhandledException& wrapped) {
        // QtConcurrent wraps exceptions that are not QExceptions; give the awaiter the original one.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

}  // namespace glaze
