#pragma once

#include "host/player/serial_queue.h"
#include "host/player/vlc_player.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
class PreferencesStore;
class Timer;
}  // namespace glaze

namespace korvid::host {

class VideoView;

// The test player's screen: an address field, a Play/Stop button, a status line and the video, with key controls
// and a stall detector that opens the address again when the picture stops advancing. It stands apart from the
// host windows: no channel, nothing sent to any app. Delays run on the given clock. GUI thread only; the player's
// blocking commands run on the screen's own queue.
class ViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStallCheckIntervalMs = 10'000;
    static constexpr double kStallTimeoutInterval = 10.0;
    static constexpr int kReconnectDelayMs = 1000;
    static constexpr float kRateStep = 0.25F;
    static constexpr int kJumpMs = 10'000;
    static constexpr int kVolumeStep = 6;

    // defaults (optional): the host's defaults, read for `userAgent` and the address the field starts with
    // (`testPlayerURL`); nothing is built in.
    ViewController(const glaze::Clock& clock, glaze::PreferencesStore* defaults, QWidget* parent = nullptr);
    ~ViewController() override;

    void playButtonPressed();
    void stopButtonPressed();

    [[nodiscard]] VlcPlayer& mediaPlayer() const { return *_mediaPlayer; }
    [[nodiscard]] QLabel* statusLabel() const { return _statusLabel; }
    [[nodiscard]] QLineEdit* urlField() const { return _urlField; }
    [[nodiscard]] QPushButton* playButton() const { return _playButton; }
    [[nodiscard]] bool isReconnecting() const { return _isReconnecting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupVLC();
    void setupUI();
    void setupStallDetection();
    void updateStatus(const QString& text);
    void mediaPlayerStateChanged(PlayerState state);
    void mediaPlayerTimeChanged();
    void checkForStall();
    void attemptReconnection();
    void setPlayButtonPlays(bool plays);
    void layoutViews();
    // Runs command on the screen's queue; skipped when the screen has gone.
    void command(std::function<void(VlcPlayer&)> command);

    const glaze::Clock& _clock;
    glaze::PreferencesStore* _defaults;
    std::shared_ptr<VlcPlayer> _mediaPlayer;
    QPointer<VideoView> _vlcVideoView;
    QPointer<QLabel> _statusLabel;
    QPointer<QPushButton> _playButton;
    QPointer<QLineEdit> _urlField;
    QString _currentUrl;
    QString _userAgent;
    bool _enableStallDetectionAndReconnect = true;
    std::optional<std::int64_t> _lastTimeChangedMs;  // clock's wall time of the last time report
    std::unique_ptr<glaze::Timer> _stallCheckTimer;
    bool _isReconnecting = false;
    bool _buttonPlays = true;
    std::optional<int> _logReceiverId;
    SerialQueue _queue{QStringLiteral("org.korvid.vlc")};
};

}  // namespace korvid::host
