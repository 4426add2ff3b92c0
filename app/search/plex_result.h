#pragma once

#include "app/plex_client/plex_library.h"
#include "app/search/search_row.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::plex {
class PlexService;
}

namespace korvid::search {

// What a Plex row of the search results holds: the item (its server reduced to the connection the search used),
// the service that found it, the account token and how the item scored against the query.
struct PlexResult {
    plex::PlexItem item;
    std::shared_ptr<plex::PlexService> service;
    std::optional<QString> accountToken;  // a secret: never logged
    bool exactTitleMatch = false;         // normalised title equals the normalised query
    double matchScore = 1.0;              // normalised edit distance of title and query
    std::optional<qint64> searchScore;    // the server's own
    std::optional<QDateTime> date;        // added, else first aired
};

// The normalised text an item is found by: title, summary, parent and grandparent titles.
QString plexSearchText(const plex::PlexItem& item);

// The order of the "Plex" section: episodes, movies, other kinds, shows and seasons, then music; within a kind the
// exact title first, then the closest title, the server's score, the newest date, the latest year, the longest
// duration and the title.
void sortPlexResults(std::vector<XChannelSearch>& rows);

}  // namespace korvid::search
