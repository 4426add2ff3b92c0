#include "host/host_window_context.h"

#ifdef KORVID_HAS_PLAYER_BRIDGE
#include "host/player/mac_player_bridge.h"
#endif

namespace korvid::host {

HostWindowContext::~HostWindowContext()
{
    fullscreen.reset();
    shutdownPlayer();
#ifdef KORVID_HAS_PLAYER_BRIDGE
    // Waits for the player's queue: the player is stopped and released before the App goes.
    playerBridge.reset();
#endif
    methodChannel.reset();
    glazeEngine.reset();
    window.reset();
}

void HostWindowContext::shutdownPlayer()
{
#ifdef KORVID_HAS_PLAYER_BRIDGE
    if (playerBridge)
        playerBridge->shutdown();
#endif
}

}  // namespace korvid::host
