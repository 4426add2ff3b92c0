/*
 * Maps a view option's key to a sort order, and that order to the query pairs sent for a library
 * section. The value from sortTypeForKey is what buildFilters and sortTypeText take; no state is
 * kept between calls. Whatever has no order of its own ends in the ascending title sort.
 */
#include "app/plex_ui/plex_sort_type.h"

namespace korvid::plex_ui {

namespace {

const QString kSort = QStringLiteral("sort");
const QString kByTitle = QStringLiteral("titleSort:asc");

}  // namespace

PlexSortType sortTypeForKey(const QString& sortKey)
{
    // Keys are compared exactly, case included: "recent" gives recentlyAdded, while "Recent" falls
    // through to all.
    if (sortKey == u"recent")
        return PlexSortType::recentlyAdded;
    if (sortKey == u"continue")
        return PlexSortType::inProgress;
    if (sortKey == u"year")
        return PlexSortType::byYear;
    if (sortKey == u"genre")
        return PlexSortType::byGenre;
    if (sortKey == u"rating")
        return PlexSortType::byRating;
    if (sortKey == u"alpha")
        return PlexSortType::alphabetical;
    return PlexSortType::all;
}

QString sortTypeText(PlexSortType type)
{
    switch (type) {
        case PlexSortType::all:
            return QStringLiteral("PlexSortType.all");
        case PlexSortType::recentlyAdded:
            return QStringLiteral("PlexSortType.recentlyAdded");
        case PlexSortType::inProgress:
            return QStringLiteral("PlexSortType.inProgress");
        case PlexSortType::byYear:
            return QStringLiteral("PlexSortType.byYear");
        case PlexSortType::byGenre:
            return QStringLiteral("PlexSortType.byGenre");
        case PlexSortType::byRating:
            return QStringLiteral("PlexSortType.byRating");
        // Leaves the switch for the return below it, which also gives the function a value after
        // the last case.
        case PlexSortType::alphabetical:
            break;
    }
    return QStringLiteral("PlexSortType.alphabetical");
}

plex::QueryPairs buildFilters(PlexSortType type, const std::optional<QString>& genreKey)
{
    switch (type) {
        case PlexSortType::recentlyAdded:
            return {{kSort, QStringLiteral("addedAt:desc")}};
        case PlexSortType::inProgress:
            return {{kSort, QStringLiteral("lastViewedAt:desc")}};
        case PlexSortType::byYear:
            return {{kSort, QStringLiteral("year:desc")}};
        case PlexSortType::byRating:
            return {{kSort, QStringLiteral("rating:desc")}};
        case PlexSortType::byGenre:
            // Genre is a filter as well as an order: key "12" gives genre=12 followed by the title
            // sort. A missing or empty key adds no genre pair.
            if (genreKey && !genreKey->isEmpty())
                return {{QStringLiteral("genre"), *genreKey}, {kSort, kByTitle}};
            break;
        case PlexSortType::all:
        case PlexSortType::alphabetical:
            break;
    }
    return {{kSort, kByTitle}};
}

}  // namespace korvid::plex_ui
