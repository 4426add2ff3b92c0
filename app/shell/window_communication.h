#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace glaze {
class MethodChannel;
}

namespace korvid::shell {

// What the window learns about itself from the host at start: whether it is the main (master) window and its
// id. One per window; GUI thread only.
class WindowCommunication {
public:
    // Asks the host getWindowInfo once. A map reply gives isMasterWindow (absent counts as true) and windowId;
    // any other reply or an error leaves this the master window.
    // Nothing is written when `owner` has expired by the time the reply arrives (the window closed meanwhile).
    QCoro::Task<> initialize(glaze::MethodChannel& channel, std::weak_ptr<void> owner);

    [[nodiscard]] bool isMasterWindow() const { return _isMasterWindow; }
    [[nodiscard]] std::int64_t windowId() const { return _windowId; }

private:
    bool _isMasterWindow = true;
    std::int64_t _windowId = 0;
};

}  // namespace korvid::shell
