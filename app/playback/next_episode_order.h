#pragma once

#include "app/foundation/records/x_series.h"

#include <optional>
#include <vector>

namespace korvid::playback {

// One episode of a series in playing order: its record and the season and number it is ordered by.
struct EpisodeWrapper {
    XSeriesEpisode episode;
    qint64 season = 0;
    qint64 episodeNum = 0;
};

// The series' episodes in playing order (season, then number). A code "S<n>E<m>" in the title wins over the
// record's numbers; season 0 (specials) comes first; an episode whose numbers stay negative is left out.
std::vector<EpisodeWrapper> flattenEpisodes(const XSeries& series);

// The episode after (season, episode) in the ordered list: none when that episode is not in the list, is the last,
// or the next entry does not come after it (two entries with one number).
std::optional<EpisodeWrapper> findSuccessor(const std::vector<EpisodeWrapper>& ordered, qint64 season, qint64 episode);

}  // namespace korvid::playback
