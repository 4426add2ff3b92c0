#pragma once

// The first, plain form of the playlist reader (decoded text, an attribute map per entry, entries before
// records), kept as the oracle the lean reader must match field for field.

#include "app/sources/m3u_playlist.h"

namespace korvid::test {

std::vector<m3u::PlaylistEntry> referenceReadPlaylist(QStringView text);
m3u::PlaylistRecords referenceRecords(const std::vector<m3u::PlaylistEntry>& entries, const QString& providerName);

}  // namespace korvid::test
