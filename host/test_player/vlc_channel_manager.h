#pragma once

#include "host/player/vlc_player.h"

#include <QObject>

namespace korvid::host {

// Follows one player's states: whether it plays, with a line per change. The player's reports come here on the
// GUI thread (the manager becomes the player's event receiver). GUI thread only; outlives no player it follows.
class VLCChannelManager : public QObject {
    Q_OBJECT
public:
    explicit VLCChannelManager(VlcPlayer& mediaPlayer, QObject* parent = nullptr);
    ~VLCChannelManager() override;

    [[nodiscard]] bool isPlaying() const { return _isPlaying; }

    void mediaPlayerStateChanged(PlayerState state);
    void mediaPlayerTimeChanged() {}

private:
    VlcPlayer& _mediaPlayer;
    bool _isPlaying = false;
};

}  // namespace korvid::host
