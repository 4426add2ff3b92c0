#pragma once

#include <QEventLoop>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace korvid::bench {

// Runs one coroutine to its end on a local loop; its failure is rethrown.
template <typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr failure;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        loop.quit();
    };
    auto running = run();
    if (!value && !failure)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

}  // namespace korvid::bench
