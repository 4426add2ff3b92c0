// Under ThreadSanitizer: tells it that a future's continuation (QFuture::then, QtFuture::whenAll) is fully built
// before the thread that finishes the future runs it. The continuation is stored and taken under a lock inside
// libQt6Core, which is not built with the sanitizer, so its captures (written on the thread that chained it, read on
// the pool thread that finished the future) were reported as a race. Storing it is marked as a release and running
// it as an acquire, on the results the future's copies share.
#include <QFutureInterfaceBase>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <functional>
#include <utility>

namespace {

using Continuation = std::function<void(const QFutureInterfaceBase&)>;
using SetT = void (*)(QFutureInterfaceBase*, Continuation);
using SetWithDataT = void (*)(QFutureInterfaceBase*, Continuation, QFutureInterfaceBasePrivate*);
using RunT = void (*)(const QFutureInterfaceBase*);

template <typename T>
T qtSymbol(const char* name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

void* shared(const QFutureInterfaceBase& future)
{
    return const_cast<QtPrivate::ResultStoreBase*>(&future.resultStoreBase());
}

}  // namespace

void QFutureInterfaceBase::setContinuation(Continuation func)
{
    static const auto set = qtSymbol<SetT>("_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EE");
    __tsan_release(shared(*this));
    set(this, std::move(func));
}

void QFutureInterfaceBase::setContinuation(Continuation func, QFutureInterfaceBasePrivate* continuationFutureData)
{
    static const auto set = qtSymbol<SetWithDataT>(
        "_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EEP27QFutureInterfaceBasePrivate");
    __tsan_release(shared(*this));
    set(this, std::move(func), continuationFutureData);
}

void QFutureInterfaceBase::runContinuation() const
{
    static const auto run = qtSymbol<RunT>("_ZNK20QFutureInterfaceBase15runContinuationEv");
    __tsan_acquire(shared(*this));
    run(this);
}
