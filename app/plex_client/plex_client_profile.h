#pragma once

#include "app/plex_client/plex_headers.h"

namespace korvid::plex {

// The header overrides under which media servers see the desktop player they know, for the requests that need
// it (the transcoder). A new map on each call.
PlexHeaders plexNativeClientOverrides();

// The native profile under the name the transcoder's live-TV streams expect ("tvOS"): for the live stream address
// and its decision request. A new map on each call.
PlexHeaders plexLiveTvClientOverrides();

}  // namespace korvid::plex
