#pragma once

#include "host/player/vlc_player.h"

#include <QMetaObject>
#include <QPointer>

namespace korvid::host {

// Makes `receiver` the player's event receiver. Reports come on libVLC's thread; each is handed over to the
// receiver's thread, where state changes go to `onState` and the rest to `onTime`. None arrives once the receiver
// is gone.
template <typename Receiver>
void receivePlayerEvents(VlcPlayer& player, Receiver* receiver, void (Receiver::*onState)(PlayerState),
                         void (Receiver::*onTime)())
{
    player.setEventHandler([self = QPointer<Receiver>(receiver), onState, onTime](const PlayerEvent& event) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, onState, onTime, event] {
                if (!self)
                    return;
                if (event.kind == PlayerEvent::Kind::StateChanged)
                    (self.data()->*onState)(event.state);
                else
                    (self.data()->*onTime)();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace korvid::host
