#pragma once

#include "glaze/value.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace glaze {

// The worker's way back to its owner. Worker thread only.
class WorkerPort {
public:
    virtual ~WorkerPort() = default;
    // Queues message for the owner's receiver; messages arrive in the order sent.
    virtual void send(Value message) = 0;
};

// What runs inside a worker. Made, used and destroyed on the worker's own thread, which runs a Qt event loop,
// so a body may start timers, network requests and coroutines of its own.
class WorkerBody {
public:
    virtual ~WorkerBody() = default;
    virtual void onMessage(Value message, WorkerPort& port) = 0;
};

// A long-lived worker: its own thread and event loop, a FIFO of messages in, a FIFO of messages out.
// Nothing is shared with the owner: inputs are copied (or moved) in and results moved out.
// Create, send to and destroy it on the owner's thread; the receiver runs on that thread too.
class Worker : public QObject {
    Q_OBJECT
public:
    using BodyFactory = std::function<std::unique_ptr<WorkerBody>()>;
    using Receiver = std::function<void(Value message)>;

    // factory runs on the worker thread, before the first message.
    Worker(QString name, BodyFactory factory, QObject* parent = nullptr);
    // Stops the event loop after the message being handled and joins the thread; later messages are dropped.
    ~Worker() override;

    void setReceiver(Receiver receiver);
    void send(Value message);
    [[nodiscard]] const QString& name() const { return _name; }

private:
    class Port;
    void deliver(Value message);

    QString _name;
    Receiver _receiver;
    QThread* _thread = nullptr;
    QObject* _inbox = nullptr;  // lives on the worker thread
    std::shared_ptr<WorkerBody*> _body;
    std::unique_ptr<Port> _port;
};

}  // namespace glaze
