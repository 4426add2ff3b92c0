#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <vector>

namespace korvid {

// A broadcast stream of events on one thread: events go to the listeners subscribed when the event is added,
// after the current step of the event loop, in the order added; a later listener does not see earlier events.
// Owner's thread only (the window's GUI thread); listeners run there.
template <typename T>
class BroadcastStream {
public:
    using Listener = std::function<void(const T&)>;

    BroadcastStream() = default;
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;

    // Listens while `context` lives or until cancel(id).
    int listen(QObject* context, Listener listener)
    {
        const int id = ++_lastId;
        _listeners.push_back({id, context, std::move(listener)});
        return id;
    }
    void cancel(int id)
    {
        std::erase_if(_listeners, [id](const Subscription& s) { return s.id == id; });
    }
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

    void add(T event)
    {
        std::vector<int> audience;
        for (const Subscription& s : _listeners)
            audience.push_back(s.id);
        if (audience.empty())
            return;
        // Queued on the stream's own anchor: a stream that dies first takes its undelivered events with it.
        QMetaObject::invokeMethod(
            &_anchor,
            [this, audience = std::move(audience), event = std::move(event)] {
                for (int id : audience) {
                    auto it = std::find_if(_listeners.begin(), _listeners.end(),
                                           [id](const Subscription& s) { return s.id == id; });
                    if (it == _listeners.end() || it->context.isNull())
                        continue;
                    Listener listener = it->listener;  // a listener may cancel itself while it runs
                    listener(event);
                }
            },
            Qt::QueuedConnection);
    }

private:
    struct Subscription {
        int id;
        QPointer<QObject> context;
        Listener listener;
    };
    std::vector<Subscription> _listeners;
    int _lastId = 0;
    QObject _anchor;
};

}  // namespace korvid
