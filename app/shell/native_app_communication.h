#pragma once

#include "glaze/method_channel.h"

#include <QList>

#include <functional>

namespace korvid::shell {

// The name of every window's method channel between the app and the host.
inline QString nativeChannelName()
{
    return QStringLiteral("org.korvid.player/communicate");
}

// The app's end of the window's channel (naCommModel). For now it serves the host's calls only as far as the
// start-up needs: every call is recorded and answered with null, and a player state of "Opening", "Buffering"
// or "Playing" counts as player activity. One per window; GUI thread only.
class NativeAppCommunication {
public:
    NativeAppCommunication(glaze::MethodChannel& channel, std::function<void()> onPlayerActivity);
    ~NativeAppCommunication();
    NativeAppCommunication(const NativeAppCommunication&) = delete;
    NativeAppCommunication& operator=(const NativeAppCommunication&) = delete;

    // The host's calls, in arrival order.
    [[nodiscard]] const QList<glaze::MethodCall>& receivedCalls() const { return _received; }

private:
    void handle(const glaze::MethodCall& call, const glaze::MethodResult& result);

    glaze::MethodChannel& _channel;
    std::function<void()> _onPlayerActivity;
    QList<glaze::MethodCall> _received;
};

}  // namespace korvid::shell
