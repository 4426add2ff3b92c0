// Under ThreadSanitizer: tells it that a QFuture's results are freed only after every other holder of the future
// is done with them. The holders (the pool task that stored the results, the coroutine that awaited and read them)
// count their references with an atomic inside libQt6Core, which is not built with the sanitizer, so the pool
// thread freeing the results after the awaiting thread had read them was reported as a race. Dropping a reference
// is marked here as the refcount does it: a release by every holder, an acquire by the last.
#include <QFutureInterfaceBase>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <utility>

namespace {

using DerefT = bool (*)(const QFutureInterfaceBase*);

DerefT qtDerefT()
{
    static const auto deref = reinterpret_cast<DerefT>(dlsym(RTLD_NEXT, "_ZNK20QFutureInterfaceBase6derefTEv"));
    return deref;
}

// A moved-from future holds no state, so it has no results to hand over.
bool holdsState(const QFutureInterfaceBase& future)
{
    static const QFutureInterfaceBase movedFrom = [] {
        QFutureInterfaceBase state;
        QFutureInterfaceBase taker(std::move(state));
        return state;
    }();
    return future != movedFrom;
}

void* results(const QFutureInterfaceBase& future)
{
    return const_cast<QtPrivate::ResultStoreBase*>(&future.resultStoreBase());
}

}  // namespace

// Called by ~QFutureInterface<T>, inline in our own objects, which frees the results when it was the last holder.
bool QFutureInterfaceBase::derefT() const noexcept
{
    if (!holdsState(*this))
        return qtDerefT()(this);
    __tsan_release(results(*this));
    const bool othersHoldIt = qtDerefT()(this);
    if (!othersHoldIt)
        __tsan_acquire(results(*this));
    return othersHoldIt;
}
