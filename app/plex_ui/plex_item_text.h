#pragma once

#include "app/plex_client/plex_library.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvid::plex_ui {

// The texts the item details and children rows show for a library item.

// The kind's name in lower case ("movie", "season", ...).
QString itemTypeName(plex::PlexItemType type);

// A duration as the details show it: "2h 0m", "45m", "0m" (whole minutes past the whole hours).
QString detailsDuration(qint64 ms);
// A duration as a row shows it: "45m", "2h", "1h 5m".
QString rowDuration(qint64 ms);

// "S01E05" from the season (parentIndex) and episode (index), each at least two digits; empty unless both are 1
// or more.
QString seasonEpisodeCode(std::optional<qint64> season, std::optional<qint64> episode);

// "Released: Mar 7, 2019" in local time, English month abbreviations whatever the locale.
QString releasedText(const QDateTime& date);

// A child row's first line: an episode's show title and code (its own title when both are empty); any other
// kind's title.
QString childPrimaryLine(const plex::PlexItem& item);
// A child row's second line: an episode's title; for any other kind its kind, year, duration and "Collection" for
// one without a media part, joined by " • ".
QString childSecondaryLine(const plex::PlexItem& item);

// "1 item", "<n> items".
QString itemCount(qsizetype count);

// "Movie", "Show", "Season", "Episode", "Album", "Track", "Artist"; the other types by their own names.
QString plexTypeWord(plex::PlexItemType type);
// The year (above 0), the type word and the show's (else the season's) title, those not empty, joined by " • ".
QString plexSubtitle(const plex::PlexItem& item);

}  // namespace korvid::plex_ui
