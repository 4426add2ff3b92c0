#pragma once

#include "app/plex_client/server_uri.h"

#include <QString>

#include <optional>

namespace korvid::plex_ui {

// The order of a library section's grid.
enum class PlexSortType { all, recentlyAdded, inProgress, byYear, byGenre, byRating, alphabetical };

// The order a view option's key names ("all", "recent", "continue", "year", "genre", "rating", "alpha"); any other
// key lists all items.
PlexSortType sortTypeForKey(const QString& sortKey);

// "PlexSortType.<name>", as the diagnostic lines show it.
QString sortTypeText(PlexSortType type);

// The query pairs of the order; a genre order without a genre key sorts by title alone.
plex::QueryPairs buildFilters(PlexSortType type, const std::optional<QString>& genreKey = {});

}  // namespace korvid::plex_ui
