#pragma once

#include "app/foundation/records/x_channel.h"

namespace korvid {

// A channel the Plex live-TV screens wrote into a history: its category is "plex_live|<server>|<dvr>".
inline bool isPlexLiveEntry(const XChannel& channel)
{
    return channel.categoryId.startsWith(u"plex_live");
}

}  // namespace korvid
