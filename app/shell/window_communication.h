#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace glaze {
class MethodChannel;
class Scope;
}  // namespace glaze

namespace korvid::shell {

// What the window learns about itself from the host at start: whether it is the main (master) window and its
// id. One per window; GUI thread only.
class WindowCommunication {
public:
    // Asks the host getWindowInfo once. A map reply gives isMasterWindow (absent counts as true) and windowId;
    // any other reply or an error leaves this the master window.
    // The wait goes through the window's scope: a reply after the close writes nothing.
    QCoro::Task<> initialize(glaze::MethodChannel& channel, std::shared_ptr<const glaze::Scope> scope);

    [[nodiscard]] bool isMasterWindow() const { return _isMasterWindow; }
    [[nodiscard]] std::int64_t windowId() const { return _windowId; }

private:
    bool _isMasterWindow = true;
    std::int64_t _windowId = 0;
};

}  // namespace korvid::shell
