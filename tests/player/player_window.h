#pragma once

#include "host/player/mac_player_bridge.h"

#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/preferences.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace korvid::peers {
class MediaOrigin;
}

namespace korvid::test {

// A stand-in for one host window: a top-level widget whose video host fills it, a transparent UI view above
// with an opaque band across its top (kBandHeight), the window's messenger pair with the app's end recording
// every call the host makes, the host's defaults store, and the window's bridge. GUI thread only.
class PlayerWindow {
public:
    static constexpr int kBandHeight = 40;

    // clock and launcher go to the bridge (the system's when absent).
    explicit PlayerWindow(bool isMasterWindow = true, const glaze::Clock* clock = nullptr,
                          host::ProgramLauncher launcher = {});
    ~PlayerWindow();

    // Calls the host as the app does and waits for the reply.
    glaze::MethodReply call(const QString& method, glaze::Value arguments = {});
    // Sends a call; the reply lands in `replies` under `tag`.
    void send(const QString& method, glaze::Value arguments, const QString& tag);

    // The host's calls to the app, in order.
    [[nodiscard]] QStringList appMethods() const;
    [[nodiscard]] QStringList states() const;  // arguments of mediaPlayerStateChanged
    // The text arguments of the host's calls of `method` to the app, in order.
    [[nodiscard]] QStringList textArguments(const QString& method) const;
    [[nodiscard]] std::vector<std::int64_t> positions() const;
    bool waitForState(const QString& state, int timeoutMs = 20000);
    bool waitForPosition(std::int64_t atLeastMs, int timeoutMs = 20000);
    void clearAppCalls() { _appCalls.clear(); }

    glaze::MethodReply playAndWait(const std::string& url, const QString& state = QStringLiteral("Playing"));

    enum class Release { AfterTheStop, AtOnce };
    // Shuts the bridge down and frees the views, as the host does when a window closes, then releases the bridge:
    // once it reports that its player stopped, or at once (the bridge then waits for its queue). False when the
    // stop was not reported. The app's end gets the bridge's last calls through the event loop, so they may arrive
    // after this returns.
    bool close(Release release = Release::AfterTheStop);

    std::unique_ptr<QWidget> window;
    QWidget* videoHost = nullptr;
    QWidget* uiView = nullptr;
    std::unique_ptr<glaze::LinkedMessengers> messengers;
    std::unique_ptr<glaze::MethodChannel> appChannel;
    std::unique_ptr<glaze::PreferencesStore> hostDefaults;
    std::unique_ptr<host::MacPlayerBridge> bridge;
    std::vector<std::pair<QString, glaze::MethodReply>> replies;  // tag and reply, in arrival order

private:
    std::vector<glaze::MethodCall> _appCalls;
};

// The media origin of this test program, generated once into a temporary folder and started.
peers::MediaOrigin& mediaOrigin();

glaze::Value mediaArguments(const std::string& url);

}  // namespace korvid::test
