#pragma once

#include "app/web_server/window_services.h"
#include "glaze/scope.h"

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
    // The window's scope (none in tests that close no window). A route that waits (on the player, the network, the
    // user) and then touches the window again waits through inWindow(): when the window closed meanwhile, the route
    // unwinds and is answered windowGoneReply() without a word to the window's log.
    std::shared_ptr<const glaze::Scope> scope;

    template <typename T>
    [[nodiscard]] QCoro::Task<T> inWindow(QCoro::Task<T> task) const
    {
        return glaze::withinScope(scope, std::move(task));
    }
};

}  // namespace korvid::web
