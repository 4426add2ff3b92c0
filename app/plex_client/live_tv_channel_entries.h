#pragma once

#include "app/foundation/records/json.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace korvid::plex {

// The channel entries of a live-TV reply and the guide lineup that lends them guide identities and artwork.

// The container's "Channel" and "Metadata" children; with `includeDirectoryChannels` also those under its
// directories and its DVR, device and lineup entries (the shape of the /livetv/dvrs listing).
std::vector<Json> collectChannelEntries(const Json& container, bool includeDirectoryChannels);

// Calls `visit` with each identifying value of the entry (grid key, channel key and identifier, lineup, device,
// uuid, id, key: text forms, empty ones left out) in that order until it returns false.
void forEachChannelLookupKey(const Json& entry, const std::function<bool(const QString&)>& visit);

// Lookup key to the position of the first overlay entry that yields it.
using ChannelOverlayIndex = QHash<QString, std::size_t>;
ChannelOverlayIndex buildChannelOverlayIndex(const std::vector<Json>& overlay);

// The entry over the overlay entry that its first indexed lookup key finds (the entry's own values win); the
// entry unchanged when none does.
Json mergeChannelOverlay(const Json& entry, const std::vector<Json>& overlay, const ChannelOverlayIndex& index);

}  // namespace korvid::plex
