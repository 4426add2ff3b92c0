#pragma once

#include "glaze/method_channel.h"

#include <memory>

namespace glaze {

namespace detail {
struct LinkedMessengerShared;
}

// The two ends of one window's message pipe: what one end sends is served by the other end's handler.
// Made on the GUI thread; every handler and every reply runs there, queued (never inside send()), in the
// order the sends and replies were made. send() and replies may come from any thread. Once the pair is
// destroyed nothing more is delivered.
class LinkedMessengers {
public:
    LinkedMessengers();
    ~LinkedMessengers();
    LinkedMessengers(const LinkedMessengers&) = delete;
    LinkedMessengers& operator=(const LinkedMessengers&) = delete;

    // The host's end (the native side of the window).
    [[nodiscard]] BinaryMessenger& host();
    // The app's end (what the App gets in its EngineContext).
    [[nodiscard]] BinaryMessenger& app();

private:
    std::shared_ptr<detail::LinkedMessengerShared> _shared;
    std::unique_ptr<BinaryMessenger> _host;
    std::unique_ptr<BinaryMessenger> _app;
};

}  // namespace glaze
