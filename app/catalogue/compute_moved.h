#pragma once

#include "glaze/compute.h"

#include <memory>
#include <type_traits>

namespace korvid {

// glaze::compute for large results: the result comes back through a shared pointer and is moved out, because
// awaiting a future hands back a copy of its stored value.
template <typename Fn>
auto computeMoved(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    // A named task: GCC 12 may destroy a temporary of a co_await expression twice.
    auto job = [fn = std::move(fn)]() mutable {
        return std::make_shared<Result>(fn());
    };
    auto task = glaze::compute(std::move(job));
    std::shared_ptr<Result> result = co_await std::move(task);
    co_return std::move(*result);
}

}  // namespace korvid
