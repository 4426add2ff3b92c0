/*
 * Watches widgets through an event filter and turns their focus changes into debounced callbacks.
 * The debouncer must outlive this object, because the destructor still cancels keys there.
 */
#include "app/widgets/focus_debounce_mixin.h"

#include "app/widgets/focus_debouncer.h"

#include <QEvent>

namespace korvid::widgets {

FocusDebounceMixin::FocusDebounceMixin(FocusDebouncer& debouncer) : _debouncer(debouncer) {}

FocusDebounceMixin::~FocusDebounceMixin()
{
    dispose();
}

void FocusDebounceMixin::addDebouncedFocusListener(QWidget* node, std::function<void()> callback, const QString& key)
{
    _keyOfNode[node] = key;
    _listeners.push_back(Listener{node, key, std::move(callback)});
    node->installEventFilter(this);
}

void FocusDebounceMixin::dispose()
{
    for (const auto& [node, key] : _keyOfNode)
        _debouncer.cancel(key);
    _keyOfNode.clear();
}

bool FocusDebounceMixin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const Listener& listener : _listeners) {
            // A deleted widget's pointer has become null and no longer matches.
            if (listener.node == watched)
                _debouncer.debounce(listener.key, listener.callback);
        }
    }
    // The base filter returns false, so the widget still receives its focus event.
    return QObject::eventFilter(watched, event);
}

}  // namespace korvid::widgets
