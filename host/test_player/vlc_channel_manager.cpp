/*
 * Keeps a playing flag from the latest state report and logs each report by its number, so Playing
 * appears as 5. Construction installs it as the player's event handler and destruction clears that
 * handler.
 */
#include "host/test_player/vlc_channel_manager.h"

#include "host/native_shared/native_logger.h"
#include "host/native_shared/shared_utilities.h"
#include "host/test_player/player_event_receiver.h"

namespace korvid::host {

VLCChannelManager::VLCChannelManager(VlcPlayer& mediaPlayer, QObject* parent)
    : QObject(parent), _mediaPlayer(mediaPlayer)
{
    receivePlayerEvents(_mediaPlayer, this, &VLCChannelManager::mediaPlayerStateChanged,
                        &VLCChannelManager::mediaPlayerTimeChanged);
}

VLCChannelManager::~VLCChannelManager()
{
    // Waits for a running delivery; reports already queued are dropped by the receiver's guarded
    // pointer. The player must still exist here.
    _mediaPlayer.setEventHandler({});
}

void VLCChannelManager::mediaPlayerStateChanged(PlayerState state)
{
    _isPlaying = state == PlayerState::Playing;
    NativeLogger::info(QStringLiteral("VLC state changed to: %1 - Event: stateChanged").arg(static_cast<int>(state)));
    if (state == PlayerState::Stopped)
        _isPlaying = false;
    if (state == PlayerState::Error) {
        if (const auto error = SharedUtilities::handleVLCError(QStringLiteral("playback")))
            NativeLogger::error(QStringLiteral("VLC Error: ") + *error);
    }
}

}  // namespace korvid::host
