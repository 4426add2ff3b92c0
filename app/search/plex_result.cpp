/*
 * Builds the text Plex items are matched on and puts result rows in order. Each row is reduced to
 * a tuple in which smaller is better, and rows with equal tuples go on to further comparisons. The
 * rows being sorted must all hold a Plex result, because the comparison dereferences it unchecked.
 */
#include "app/search/plex_result.h"

#include "app/search/plex_text.h"

#include <algorithm>
#include <tuple>

namespace korvid::search {

namespace {

using plex::PlexItemType;

int typePriority(PlexItemType type)
{
    switch (type) {
        case PlexItemType::episode:
            return 0;
        case PlexItemType::movie:
            return 1;
        case PlexItemType::show:
        case PlexItemType::season:
            return 2;
        case PlexItemType::album:
        case PlexItemType::track:
        case PlexItemType::artist:
            return 4;
        default:
            // Kinds not named above land here, after shows and before music.
            return 3;
    }
}

// Smaller sorts first.
auto orderKey(const PlexResult& r)
{
    const plex::PlexItem& item = r.item;
    // False sorts before true, so the flags are negated to put exact titles and dated items first.
    // Numbers where more is better change sign: scores of 80, 0 and none become -80, 0 and 1,
    // which leaves a missing score last.
    return std::tuple{typePriority(item.type),     !r.exactTitleMatch,  r.matchScore,
                      -r.searchScore.value_or(-1), !r.date.has_value(), r.date ? -r.date->toMSecsSinceEpoch() : 0,
                      -item.year.value_or(-1)};
}

bool before(const XChannelSearch& a, const XChannelSearch& b)
{
    const PlexResult& x = *a.plex;
    const PlexResult& y = *b.plex;
    if (orderKey(x) != orderKey(y))
        return orderKey(x) < orderKey(y);
    if (x.item.durationMs && y.item.durationMs && *x.item.durationMs != *y.item.durationMs)
        return *x.item.durationMs > *y.item.durationMs;
    return x.item.title.toLower() < y.item.title.toLower();
}

}  // namespace

QString plexSearchText(const plex::PlexItem& item)
{
    // The spaces keep the last word of one field from fusing with the first word of the next.
    return QStringList{normalizePlexText(item.title), normalizePlexText(item.summary.value_or(QString())),
                       normalizePlexText(item.parentTitle.value_or(QString())),
                       normalizePlexText(item.grandparentTitle.value_or(QString()))}
        .join(u' ');
}

void sortPlexResults(std::vector<XChannelSearch>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), before);
}

}  // namespace korvid::search
