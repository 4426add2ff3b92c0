/*
 * Runs a small player screen in which button presses become closures on a serial queue, while the
 * player's reports come back to the GUI thread and drive the status label. Each time report also
 * stamps the clock. A repeating timer compares that stamp with the present and, when it is too old
 * during playback, opens the last accepted address again after a short delay. The player is shared
 * between the screen and the queued closures, and teardown ends with the queue releasing it.
 */
#include "host/test_player/view_controller.h"

#include "host/native_shared/native_logger.h"
#include "host/native_shared/shared_utilities.h"
#include "host/player/host_credential_mask.h"
#include "host/player/native_vlc_factory.h"
#include "host/player/player_address.h"
#include "host/player/player_log_intake.h"
#include "host/player/video_view.h"
#include "host/test_player/player_event_receiver.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QKeyEvent>

namespace korvid::host {

namespace {

QString statusText(PlayerState state)
{
    switch (state) {
        case PlayerState::Stopped:
            return QStringLiteral("Stopped");
        case PlayerState::Stopping:
            return QStringLiteral("Stopping...");
        case PlayerState::Opening:
            return QStringLiteral("Opening...");
        case PlayerState::Buffering:
            return QStringLiteral("Buffering...");
        case PlayerState::Error:
            return QStringLiteral("Error occurred");
        case PlayerState::Playing:
            return QStringLiteral("Playing");
        case PlayerState::Paused:
            return QStringLiteral("Paused");
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new state is left out.
    return QStringLiteral("Unknown state");
}

}  // namespace

ViewController::ViewController(const glaze::Clock& clock, glaze::PreferencesStore* defaults, QWidget* parent)
    : QWidget(parent), _clock(clock), _defaults(defaults)
{
    // Lets a click on the screen itself take focus back from the address field, which otherwise
    // consumes typed letters such as L, J and M.
    setFocusPolicy(Qt::StrongFocus);
    NativeLogger::info(QStringLiteral("ViewController loaded"));
    // Must come before setupUI, which takes the video view's frame buffer from the player made
    // here.
    setupVLC();
    setupUI();
}

ViewController::~ViewController()
{
    if (_logReceiverId)
        PlayerLogIntake::shared().removeReceiver(*_logReceiverId);
    // No stall check may run from here on: checkForStall dereferences _mediaPlayer, which is moved
    // into the closure below.
    _stallCheckTimer.reset();
    delete _vlcVideoView.data();
    // The player stops and goes on the queue, after the commands already there; the queue is joined below.
    _queue.close([player = std::move(_mediaPlayer)]() mutable {
        // Clearing the handler first waits for a delivery in progress, so the stop that follows
        // reports nothing to this half-destroyed screen.
        player->setEventHandler({});
        player->stop();
        player.reset();
    });
    // Blocks until the closure has run, because stop() is synchronous and the player has to be
    // gone before the members are destroyed.
    _queue.finish();
}

void ViewController::setupVLC()
{
    NativeLogger::info(QStringLiteral("Setting up VLC"));
    // Without a defaults store the map is empty, so the lookup below falls through to the shared
    // user agent, as it does when the stored value is not a string.
    const auto stored = _defaults ? _defaults->snapshot() : std::map<QString, glaze::Value>{};
    const auto agent = stored.find(QStringLiteral("userAgent"));
    _userAgent =
        agent != stored.end() && agent->second.isString() ? agent->second.string() : SharedUtilities::getUserAgent();
    _mediaPlayer = NativeVLCFactory::makeMediaPlayer(QStringLiteral("Korvid"), true);
    VlcEngine::instance().setUserAgent(QStringLiteral("Korvid"), _userAgent);
    // The process's one intake keeps the engine's messages coming whatever players are made later.
    _logReceiverId =
        PlayerLogIntake::shared().addReceiver(this, _clock, [](const std::vector<PlayerLogDelivery>& deliveries) {
            for (const PlayerLogDelivery& delivery : deliveries) {
                // Only warnings and errors that have text reach the host's log; everything else in
                // the batch is dropped.
                if ((delivery.level == NativeLogLevel::error || delivery.level == NativeLogLevel::warning) &&
                    !delivery.line.isEmpty())
                    NativeLogger::log(delivery.level, delivery.line);
            }
        });
    receivePlayerEvents(*_mediaPlayer, this, &ViewController::mediaPlayerStateChanged,
                        &ViewController::mediaPlayerTimeChanged);
    setupStallDetection();
    NativeLogger::info(QStringLiteral("VLC setup completed"));
}

void ViewController::setupUI()
{
    setAutoFillBackground(false);
    _vlcVideoView = new VideoView(_mediaPlayer->frames(), this);
    _statusLabel = new QLabel(QStringLiteral("Korvid - Ready"), this);
    _statusLabel->setAlignment(Qt::AlignCenter);
    QFont font = _statusLabel->font();
    font.setPointSize(16);
    _statusLabel->setFont(font);
    _statusLabel->setStyleSheet(QStringLiteral("color: white;"));
    _urlField = new QLineEdit(this);
    _urlField->setPlaceholderText(QStringLiteral("Enter stream URL"));
    if (_defaults) {
        const auto stored = _defaults->snapshot();
        if (const auto address = stored.find(QStringLiteral("testPlayerURL"));
            address != stored.end() && address->second.isString())
            _urlField->setText(address->second.string());
    }
    _playButton = new QPushButton(QStringLiteral("Play"), this);
    // One button serves both actions; _buttonPlays decides at click time which one it is.
    connect(_playButton, &QPushButton::clicked, this, [this] {
        if (_buttonPlays)
            playButtonPressed();
        else
            stopButtonPressed();
    });
    // Last, since layoutViews uses the four child widgets without checking them.
    layoutViews();
}

// The screen's fixed layout: the video fills all but the bottom rows of controls, 20 px from the edges.
void ViewController::layoutViews()
{
    const int w = width();
    const int h = height();
    // At 800x600 the button is at x 700, y 556. The field runs from x 20 for 670 px, leaving a 10
    // px gap, the status line sits at y 526, and the video gets 760x486, ending 20 px above the
    // status line.
    const QRect button(w - 20 - 80, h - 20 - 24, 80, 24);
    const QRect field(20, h - 20 - 24, button.left() - 10 - 20, 24);
    const QRect status(20, field.top() - 10 - 20, w - 40, 20);
    _playButton->setGeometry(button);
    _urlField->setGeometry(field);
    _statusLabel->setGeometry(status);
    _vlcVideoView->setGeometry(20, 20, w - 40, status.top() - 20 - 20);
}

void ViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void ViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
}

void ViewController::command(std::function<void(VlcPlayer&)> run)
{
    // The closure holds its own reference to the player, so the player outlives any command still
    // waiting.
    _queue.async([player = _mediaPlayer, run = std::move(run)] { run(*player); });
}

void ViewController::updateStatus(const QString& text)
{
    // The guarded pointer is tested when the closure runs, as the screen or its label may be gone
    // by then.
    SharedUtilities::ensureMainThread([self = QPointer<ViewController>(this), text] {
        if (self && self->_statusLabel)
            self->_statusLabel->setText(text);
    });
}

void ViewController::setPlayButtonPlays(bool plays)
{
    _buttonPlays = plays;
    _playButton->setText(plays ? QStringLiteral("Play") : QStringLiteral("Stop"));
}

void ViewController::playButtonPressed()
{
    const QString address = _urlField->text().trimmed();
    if (address.isEmpty()) {
        updateStatus(QStringLiteral("Please enter a URL"));
        return;
    }
    // Only what the player may open: local files, devices and other schemes are refused.
    if (!playableAddress(address)) {
        updateStatus(QStringLiteral("Invalid URL"));
        return;
    }
    // Stored only once accepted, so a refused entry leaves the address used for reconnecting
    // unchanged.
    _currentUrl = address;
    // Masked because an address can carry a user name and password, which must not reach the log.
    NativeLogger::info(QStringLiteral("Playing URL: ") + maskHostCredentials(address));
    updateStatus(QStringLiteral("Loading..."));
    // The address is captured by value, since the queue runs this on another thread while the GUI
    // may change its own copy.
    command([address](VlcPlayer& player) {
        if (player.setMedia(address, {}))
            player.play();
    });
    setPlayButtonPlays(false);
}

void ViewController::stopButtonPressed()
{
    NativeLogger::info(QStringLiteral("Stopping playback"));
    command([](VlcPlayer& player) { player.stop(); });
    // Shown at once; the player's own Stopping and Stopped reports arrive later and end on the
    // same text.
    updateStatus(QStringLiteral("Stopped"));
    setPlayButtonPlays(true);
}

void ViewController::mediaPlayerStateChanged(PlayerState state)
{
    updateStatus(statusText(state));
    if (state == PlayerState::Error) {
        if (const auto error = SharedUtilities::handleVLCError(QStringLiteral("playback")))
            NativeLogger::error(QStringLiteral("VLC Error: ") + *error);
    }
}

void ViewController::mediaPlayerTimeChanged()
{
    _lastTimeChangedMs = _clock.nowMs();
}

void ViewController::keyPressEvent(QKeyEvent* event)
{
    VlcPlayer& player = *_mediaPlayer;
    switch (event->key()) {
        case Qt::Key_L:
            player.setRate(player.rate() + kRateStep);
            break;
        case Qt::Key_J:
            player.setRate(player.rate() - kRateStep);
            break;
        case Qt::Key_M:
            player.setMuted(!player.isMuted());
            break;
        case Qt::Key_Left:
            // Clamped at the start: a jump back from 4000 ms gives 0, not -6000.
            player.setTimeMs(std::max<std::int64_t>(0, player.timeMs() - kJumpMs));
            break;
        case Qt::Key_Right:
            player.setTimeMs(player.timeMs() + kJumpMs);
            break;
        case Qt::Key_Down:
            // With no audio output the volume counts as 0, so this key then asks for 0 and the Up
            // key for 6.
            player.setVolume(std::max(0, player.volume().value_or(0) - kVolumeStep));
            break;
        case Qt::Key_Up:
            // Capped at twice the normal level: 197 becomes 200, not 203.
            player.setVolume(std::min(200, player.volume().value_or(0) + kVolumeStep));
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void ViewController::setupStallDetection()
{
    _stallCheckTimer = _clock.createTimer(this);
    connect(_stallCheckTimer.get(), &glaze::Timer::timeout, this, &ViewController::checkForStall);
    _stallCheckTimer->start(kStallCheckIntervalMs);
}

void ViewController::checkForStall()
{
    // Until the first time report there is nothing to measure from, so a stream still opening is
    // not taken for a stalled one.
    if (!_enableStallDetectionAndReconnect || _isReconnecting || !_mediaPlayer->isPlaying() || !_lastTimeChangedMs)
        return;
    const double elapsed = static_cast<double>(_clock.nowMs() - *_lastTimeChangedMs) / 1000.0;
    // Checks come every 10 s and the limit is strict, so detection lags. If the last report came 1
    // s after a check, the next check sees 9 s and passes, and the one after sees 19 s and
    // reconnects.
    if (elapsed > kStallTimeoutInterval) {
        NativeLogger::warning(QStringLiteral("Stall detected - %1s since last time update").arg(elapsed));
        attemptReconnection();
    }
}

void ViewController::attemptReconnection()
{
    if (_currentUrl.isEmpty() || _isReconnecting)
        return;
    NativeLogger::info(QStringLiteral("Attempting reconnection..."));
    // Set before the delay, so that only one reopening is pending at a time.
    _isReconnecting = true;
    _clock.singleShot(kReconnectDelayMs, this, [this] {
        // _currentUrl is read when the delay ends, so an address accepted in the meantime is the
        // one opened.
        if (playableAddress(_currentUrl)) {
            const MediaOptions options =
                NativeVLCFactory::getOptimalMediaOptions(_userAgent, NativeVLCFactory::kDefaultNetworkCacheMs);
            command([address = _currentUrl, options](VlcPlayer& player) {
                if (player.setMedia(address, options))
                    player.play();
            });
        }
        // Cleared once the command is queued, or skipped for an unplayable address, without
        // waiting for the stream to open.
        _isReconnecting = false;
    });
}

}  // namespace korvid::host
