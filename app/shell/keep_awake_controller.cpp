/*
 * Ties the process's keep-awake to the player's playing state. A change to playing starts a delay,
 * after which enable tries to take the hold; a change to not playing cancels the delay and gives
 * the hold back. One timer serves both the first attempt and the retry, and _retrying tells them
 * apart.
 */
#include "app/shell/keep_awake_controller.h"

#include "app/foundation/log/logger.h"
#include "app/playback/native_app_communication.h"
#include "glaze/clock.h"
#include "glaze/plugins/keep_awake.h"

namespace korvid::shell {

KeepAwakeController::KeepAwakeController(NativeAppCommunication& player, glaze::KeepAwake& keepAwake,
                                         const glaze::Clock& clock, const Logger& logger, QObject* parent)
    : QObject(parent), _player(&player), _keepAwake(keepAwake), _logger(logger), _enableTimer(clock.createTimer(this))
{
    _enableTimer->setSingleShot(true);
    connect(_enableTimer.get(), &glaze::Timer::timeout, this, [this] { enable(_retrying); });
    connect(&player, &NativeAppCommunication::isPlayingChanged, this, &KeepAwakeController::onPlayingChanged);
    // The signal reports changes only, so a player that is already playing is taken up here.
    if (player.isPlaying())
        onPlayingChanged(true);
}

KeepAwakeController::~KeepAwakeController()
{
    release();
}

void KeepAwakeController::onPlayingChanged(bool playing)
{
    if (playing) {
        // A repeated playing signal neither restarts a running delay nor asks again for a hold
        // already taken.
        if (!_enabled && !_enableTimer->isActive()) {
            _retrying = false;
            _enableTimer->start(kEnableDelayMs);
        }
        return;
    }
    // Stops a waiting first attempt or retry alike.
    _enableTimer->stop();
    release();
}

void KeepAwakeController::enable(bool retry)
{
    // The player may have stopped or been destroyed during the delay.
    if (!_player || !_player->isPlaying())
        return;
    if (_keepAwake.hold(this, QStringLiteral("Playing video"))) {
        _enabled = true;
        return;
    }
    // Without a session bus the hold stays registered, so a bus that appears later is not asked again.
    _keepAwake.release(this);
    // With playing from 0 ms, the first attempt runs at 1000 and the retry at 4000. After that,
    // nothing is tried until the player signals playing again.
    if (!retry) {
        _logger.logW(QStringLiteral("Glaze wakelock failed to enable: no session bus"), QStringLiteral("VLC"));
        _retrying = true;
        _enableTimer->start(kRetryDelayMs);
    } else {
        _logger.logI(QStringLiteral("Glaze wakelock retry failed: no session bus"), QStringLiteral("VLC"));
        _logger.logI(QStringLiteral("All wakelock methods failed"), QStringLiteral("VLC"));
    }
}

void KeepAwakeController::release()
{
    _enabled = false;
    _keepAwake.release(this);
}

}  // namespace korvid::shell
