/*
 * Runs a body on its own thread and passes values both ways as queued calls. The constructor posts
 * the making of the body to the inbox before a send can post a message, so the body exists by the
 * first one. Destruction quits the loop, joins the thread and only then deletes the inbox and the
 * thread object.
 */
#include "glaze/worker.h"

#include <QPointer>
#include <QThread>

namespace glaze {

class Worker::Port final : public WorkerPort {
public:
    explicit Port(Worker* owner) : _owner(owner) {}
    void send(Value message) override
    {
        // Posted to the owner's thread. ~Worker joins this thread before the owner object goes away, and Qt drops
        // events posted to a destroyed object, so no message reaches a dead owner.
        Worker* owner = _owner;
        QMetaObject::invokeMethod(
            owner, [owner, message = std::move(message)]() mutable { owner->deliver(std::move(message)); },
            Qt::QueuedConnection);
    }

private:
    Worker* _owner;
};

Worker::Worker(QString name, BodyFactory factory, QObject* parent)
    : QObject(parent),
      _name(std::move(name)),
      _body(std::make_shared<WorkerBody*>(nullptr)),
      _port(std::make_unique<Port>(this))
{
    _thread = new QThread;
    _thread->setObjectName(_name);
    _inbox = new QObject;
    _inbox->moveToThread(_thread);
    // finished is emitted on the worker thread, and the direct connection deletes the body right
    // there, on the thread that made it.
    QObject::connect(
        _thread, &QThread::finished, _inbox,
        [body = _body]() {
            delete *body;
            *body = nullptr;
        },
        Qt::DirectConnection);
    _thread->start();
    QMetaObject::invokeMethod(
        _inbox, [body = _body, factory = std::move(factory)]() { *body = factory().release(); }, Qt::QueuedConnection);
}

Worker::~Worker()
{
    _thread->quit();
    _thread->wait();
    delete _inbox;
    delete _thread;
}

void Worker::setReceiver(Receiver receiver)
{
    _receiver = std::move(receiver);
}

void Worker::send(Value message)
{
    Port* port = _port.get();
    QMetaObject::invokeMethod(
        _inbox,
        [body = _body, port, message = std::move(message)]() mutable {
            // Null when the factory gave no body; the message is then dropped.
            if (*body)
                (*body)->onMessage(std::move(message), *port);
        },
        Qt::QueuedConnection);
}

void Worker::deliver(Value message)
{
    if (_receiver)
        _receiver(std::move(message));
}

}  // namespace glaze
