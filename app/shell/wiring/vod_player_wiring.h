#pragma once

#include "app/overlays/bottom_sheet/vod_player.h"

#include <functional>

namespace korvid::playback {
class NativeAppCommunication;
struct PlayerGlobals;
}  // namespace korvid::playback

namespace korvid::shell {

// The VOD sheet's view of a window's player: its channel client (none until the window has made it), the player
// values and the proxy behind the client. showSeriesPrompt offers the next episode on the user's request. There is
// no Plex controller yet, so no Plex item ever plays.
overlays::VodPlayer vodPlayer(std::function<playback::NativeAppCommunication*()> client,
                              playback::PlayerGlobals& player, std::function<void()> showSeriesPrompt);

}  // namespace korvid::shell
