#pragma once

#include "app/web_server/window_services.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace korvid {
class Globals;
}

namespace korvid::web {

class SignInGuard;

// What the routes reach of the running server and its window while they answer one request. GUI thread only.
struct ApiContext {
    Globals& globals;
    SignInGuard& guard;  // holds the access code
    QString lanAddress;  // "" when the server listens on loopback only
    int port = 0;
    std::int64_t startedAtMs = 0;  // the window clock's monotonic reading at the start
    std::function<void()> shutdownSoon;
    std::function<void(bool shown)> setInstructionsShown;
    const WindowRemote* remote = nullptr;
    MuteState* mute = nullptr;
    const WindowSources* sources = nullptr;
    // Expires with the window's server. A route that waited (on the player, the network, the user) checks it before
    // it touches the window again, and then answers windowGoneReply() without a word to the window's log.
    std::weak_ptr<void> window;

    [[nodiscard]] bool windowGone() const { return window.expired(); }
};

}  // namespace korvid::web
