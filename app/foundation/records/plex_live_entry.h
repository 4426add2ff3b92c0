#pragma once

#include "app/foundation/records/x_channel.h"

#include <QString>

namespace korvid {

// The category of Plex live channels: a history entry's own, and the start of its channel's
// ("plex_live|<server>|<dvr>"; the entry's whole format is the Plex client's).
inline const QString kPlexLiveCategory = QStringLiteral("plex_live");

// A channel the Plex live-TV screens wrote into a history.
inline bool isPlexLiveEntry(const XChannel& channel)
{
    return channel.categoryId.startsWith(kPlexLiveCategory);
}

}  // namespace korvid
