// Under ThreadSanitizer: tells it that a call queued to another thread with QMetaObject::invokeMethod (a worker's
// message in or out, a stream's piece handed to its reader) is fully built before the receiving thread runs it,
// and that whatever the call did is over before either thread frees it. Qt is not built with the sanitizer, so the
// lock of its posted-event queue is invisible to it, and every capture of such a call (written on the sending
// thread, read on the receiving one) was reported as a race. Each call is wrapped in a slot object that marks the
// hand-over; what it runs is unchanged, and code run from a queued call is checked like any other.
#include <QObject>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

namespace {

class HandedOverCall final : public QtPrivate::QSlotObjectBase {
public:
    explicit HandedOverCall(QtPrivate::QSlotObjectBase* call) : QSlotObjectBase(&impl), _call(call)
    {
        __tsan_release(this);
    }

private:
    // Qt counts the references to this object with atomics the sanitizer cannot see either; whichever thread drops
    // the last one (the sender, or the receiver once the event is delivered) frees it, after the call has run.
    static void impl(int which, QSlotObjectBase* self, QObject* receiver, void** arguments, bool*)
    {
        auto* handedOver = static_cast<HandedOverCall*>(self);
        __tsan_acquire(handedOver);
        if (which == Call) {
            handedOver->_call->call(receiver, arguments);
            __tsan_release(handedOver);
        } else if (which == Destroy) {
            handedOver->_call->destroyIfLastRef();
            delete handedOver;
        }
    }

    QtPrivate::QSlotObjectBase* _call;
};

using InvokeMethodImpl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

InvokeMethodImpl qtInvokeMethodImpl()
{
    static const auto invoke = reinterpret_cast<InvokeMethodImpl>(
        dlsym(RTLD_NEXT,
              "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv"));
    return invoke;
}

}  // namespace

// Every functor form of QMetaObject::invokeMethod comes here from inline code in our own objects.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    return qtInvokeMethodImpl()(object, new HandedOverCall(slot), type, ret);
}
