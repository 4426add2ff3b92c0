#pragma once

#include "app/search/catalogue_search.h"
#include "app/search/search_row.h"

#include <vector>

namespace korvid::search {

// Orders result rows and puts them under their section headers: "Live TV Channels" (names that start with the
// query first, then by name), "Upcoming Programs" (by start), "Movies" and "Series" (by name), each only when it
// has rows, then "Plex" in the Plex order (plex_result.h); "No results found" when none has. Equal keys keep catalogue
// order. `query` is lower-cased as typed.
std::vector<XChannelSearch> assembleSections(std::vector<XChannelSearch> results, const QString& query);

// The rows among `previous` that the narrower query of `scan` still finds, tested with the same texts as a full
// search (a live row's channel is matched again, so a channel found by name may now be found by a programme).
// Headers are dropped; the caller assembles the sections again.
std::vector<XChannelSearch> narrowResults(const std::vector<XChannelSearch>& previous, const CatalogueScan& scan,
                                          qint64 now);

}  // namespace korvid::search
