#pragma once

#include "app/plex_client/plex_library.h"

#include <QString>

#include <optional>

namespace korvid::plex {

// "S01E02" (each number at least two digits) when both are above 0, else "".
QString episodeCode(std::optional<qint64> season, std::optional<qint64> episode);
// The show's title, else the season's, else the item's own.
QString seriesTitleOf(const PlexItem& item);
// An episode: "<series> - S01E02 - <title>" without the empty parts; anything else: its title.
QString displayTitleOf(const PlexItem& item);
// The decimal text hash of an episode's series title.
QString seriesIdOf(const PlexItem& item);

}  // namespace korvid::plex
