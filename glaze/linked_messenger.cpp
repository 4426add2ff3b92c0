#include "glaze/linked_messenger.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>

#include <mutex>

namespace glaze {

namespace detail {

// What both ends and every in-flight reply share. Posting goes through `receiver`, a GUI-thread object: Qt runs
// events posted to one object in posting order, which keeps sends and replies in order. The mutex makes posting
// from other threads safe against the pair being torn down.
struct LinkedMessengerShared {
    std::mutex mutex;
    QObject* receiver = nullptr;  // guarded by mutex; null once the pair is gone
    // GUI thread only.
    QHash<QString, BinaryMessenger::BinaryHandler> handlers[2];

    void post(std::function<void()> fn)
    {
        std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    }
};

}  // namespace detail

namespace {

class LinkedEnd final : public BinaryMessenger {
public:
    LinkedEnd(std::weak_ptr<detail::LinkedMessengerShared> shared, int self) : _shared(std::move(shared)), _self(self)
    {
    }

    void send(const QString& channel, QByteArray message, BinaryReply onReply) override
    {
        auto shared = _shared.lock();
        if (!shared)
            return;
        const int peer = 1 - _self;
        std::weak_ptr<detail::LinkedMessengerShared> weak = shared;
        shared->post([weak, peer, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            auto live = weak.lock();
            if (!live)
                return;
            // The reply hops back to the GUI thread whichever thread answers.
            BinaryReply reply = [weak, onReply = std::move(onReply)](const QByteArray& answer) {
                if (!onReply)
                    return;
                if (auto target = weak.lock())
                    target->post([onReply, answer] { onReply(answer); });
            };
            const BinaryHandler handler = live->handlers[peer].value(channel);
            if (handler)
                handler(message, std::move(reply));
            else
                reply({});
        });
    }

    void setMessageHandler(const QString& channel, BinaryHandler handler) override
    {
        auto shared = _shared.lock();
        if (!shared)
            return;
        if (handler)
            shared->handlers[_self].insert(channel, std::move(handler));
        else
            shared->handlers[_self].remove(channel);
    }

private:
    std::weak_ptr<detail::LinkedMessengerShared> _shared;
    const int _self;
};

constexpr int kHostEnd = 0;
constexpr int kAppEnd = 1;

}  // namespace

LinkedMessengers::LinkedMessengers()
    : _shared(std::make_shared<detail::LinkedMessengerShared>()),
      _host(std::make_unique<LinkedEnd>(_shared, kHostEnd)),
      _app(std::make_unique<LinkedEnd>(_shared, kAppEnd))
{
    _shared->receiver = new QObject;
}

LinkedMessengers::~LinkedMessengers()
{
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(_shared->mutex);
        receiver = std::exchange(_shared->receiver, nullptr);
    }
    // Deleting the receiver drops whatever was still queued for it.
    delete receiver;
}

BinaryMessenger& LinkedMessengers::host()
{
    return *_host;
}

BinaryMessenger& LinkedMessengers::app()
{
    return *_app;
}

}  // namespace glaze
