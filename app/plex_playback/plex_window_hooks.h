#pragma once

#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_playback_tracker.h"
#include "app/playback/plex_hooks.h"

namespace korvid::playback {
struct PlaybackServices;
struct PlayerGlobals;
}  // namespace korvid::playback

namespace korvid::plex {

class PlexLiveTvPlaybackController;
class PlexVodController;

// The tracker's view of the window's playback values: the Plex stream address (else the address last launched)
// and the flag that a Plex playback is tracked.
PlexTrackerHost trackerHost(playback::PlayerGlobals& player);

// Playback control's Plex hooks over the window's tracker and controllers. Everything given outlives the hooks.
playback::PlexHooks plexHooks(playback::PlaybackServices& window, PlexPlaybackTracker& tracker, PlexVodController& vod,
                              PlexLiveTvPlaybackController& live, PlexContext context);

}  // namespace korvid::plex
