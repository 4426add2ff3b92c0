#pragma once

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace korvid::test {

namespace detail {
template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, bool& done)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
QCoro::Task<> finish(QCoro::Task<> task, std::exception_ptr& error, bool& done);
}  // namespace detail

// Lets `task` run on while the test drives the screen; its result lands in `out` when it ends. Keep the returned
// task until then.
template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T>& out)
{
    out = co_await std::move(task);
}

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs)
{
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::storeResult(std::move(task), out, error, done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

}  // namespace korvid::test
