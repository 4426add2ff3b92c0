#pragma once

#include "glaze/method_channel.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>

namespace glaze {
class Clock;
}

namespace korvid::shell {

// The name of every window's method channel between the app and the host.
inline QString nativeChannelName()
{
    return QStringLiteral("org.korvid.player/communicate");
}

// The app's end of the window's channel (naCommModel): the calls the shell sends to the host and the host's calls
// the shell acts on. Player states keep the playing and buffering notifiers; "Opening", "Buffering" and
// "Playing" count as player activity. The native menu's calls are handed to the main screen's actions. Every
// call is answered with null. The playback subsystem completes the rest of this class. One per window; GUI
// thread only.
class NativeAppCommunication : public QObject {
    Q_OBJECT
public:
    // How many of the host's calls are kept for the diagnostics (oldest dropped first).
    static constexpr std::size_t kKeptCalls = 64;
    static constexpr int kMenuActionDelayMs = 100;

    // The main screen's actions that the native menu reaches; unset ones are skipped.
    struct MenuActions {
        std::function<void()> openSettingsDrawer;
        std::function<void()> openListLevels;
        std::function<void()> addProvider;
        std::function<void()> showAcknowledgements;
    };

    NativeAppCommunication(glaze::MethodChannel& channel, const glaze::Clock& clock,
                           std::function<void()> onPlayerActivity, QObject* parent = nullptr);
    ~NativeAppCommunication() override;
    NativeAppCommunication(const NativeAppCommunication&) = delete;
    NativeAppCommunication& operator=(const NativeAppCommunication&) = delete;

    void setMenuActions(MenuActions actions) { _menuActions = std::move(actions); }

    // The host's latest calls, in arrival order (at most kKeptCalls).
    [[nodiscard]] const std::deque<glaze::MethodCall>& receivedCalls() const { return _received; }

    [[nodiscard]] bool isPlaying() const { return _playing; }
    [[nodiscard]] bool isBuffering() const { return _buffering; }
    // Always false on the desktop.
    [[nodiscard]] static bool isAndroidTV() { return false; }

    // App-to-host calls; failures are logged by the caller's log only where it says so, never thrown.
    void invoke(const QString& method, glaze::Value arguments = {});
    QCoro::Task<glaze::MethodReply> call(const QString& method, glaze::Value arguments = {});
    void showGlazeView() { invoke(QStringLiteral("showGlazeView")); }
    void play();
    void pause();
    void stop();
    void toggleFullscreen() { invoke(QStringLiteral("toggleFullscreen")); }
    void togglePiP() { invoke(QStringLiteral("togglePiP")); }
    void logInputLatency(int keyCode, qint64 timeMs);
    void resizeVLCSmall(int height, int width);
    QCoro::Task<bool> enableMultiView();
    QCoro::Task<bool> disableMultiView();
    // The current position in ms; null or an error gives 0.
    QCoro::Task<qint64> getPosition();
    // Asks the player; null or an error gives false.
    QCoro::Task<bool> queryIsPlaying();

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void prepareForPipChanged(bool preparing);
    // The player reached the end of the media ("Stopped" follows).
    void endReached();

private:
    void handle(const glaze::MethodCall& call, const glaze::MethodResult& result);
    void setPlaying(bool playing);
    void setBuffering(bool buffering);
    void runMenuAction(const std::function<void()>& action);

    glaze::MethodChannel& _channel;
    const glaze::Clock& _clock;
    std::function<void()> _onPlayerActivity;
    MenuActions _menuActions;
    std::deque<glaze::MethodCall> _received;
    bool _playing = false;
    bool _buffering = false;
};

}  // namespace korvid::shell
