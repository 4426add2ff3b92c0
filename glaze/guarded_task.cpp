#include "glaze/guarded_task.h"

#include "glaze/wait_abandoned.h"

#include <stdexcept>

namespace glaze {

namespace {

QCoro::Task<> runGuarded(QCoro::Task<> task, ErrorSink sink)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (const WaitAbandoned&) {
        // The task's owner went away mid-wait: nothing failed that anyone could act on.
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && sink) {
        // The sink itself must not throw into the event loop either.
        try {
            sink(describeException(failure), failure);
        } catch (...) {
        }
    }
}

}  // namespace

void startGuarded(QCoro::Task<> task, ErrorSink sink)
{
    // Dropping the returned task detaches it: QCoro keeps the frame until the coroutine finishes.
    [[maybe_unused]] auto detached = runGuarded(std::move(task), std::move(sink));
}

QString describeException(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const WaitAbandoned&) {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace glaze
