/*
 * Turns loose result rows into the ordered, titled list the screen shows, and filters an earlier
 * list for a narrower query. assembleSections splits the rows by kind, sorts each group by its own
 * key and joins the groups under headers. narrowResults tests the earlier rows again and returns
 * them without headers, ready for assembleSections. Both drop incoming headers, so an assembled
 * list can be fed back in without doubling its titles.
 */
#include "app/search/search_sections.h"

#include "app/search/plex_result.h"
#include "app/search/plex_text.h"
#include "app/search/search_window_caches.h"

#include <algorithm>
#include <iterator>

namespace korvid::search {

namespace {

// A row without a programme sorts as 0, ahead of those with later starts.
qint64 startOf(const XChannelSearch& row)
{
    return row.program ? row.program->start : 0;
}

QString lowerName(const XChannelSearch& row)
{
    return row.name().toLower();
}

// Sorts by a key made once per row.
template <typename Key>
void sortByKey(std::vector<XChannelSearch>& rows, Key keyOf)
{
    using K = decltype(keyOf(rows.front()));
    // Pairs each key with its row's index, so sorting moves these small pairs instead of whole
    // records, and lower-casing happens once per row rather than at each comparison.
    std::vector<std::pair<K, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(keyOf(rows[i]), i);
    // Compares keys alone; the stable sort then leaves rows with equal keys in the order they
    // came.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<XChannelSearch> sorted;
    sorted.reserve(rows.size());
    for (const auto& [key, at] : keys)
        sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
}

// Leaves rows with moved-from records, so a group can be appended only once.
void appendSection(std::vector<XChannelSearch>& out, QStringView title, std::vector<XChannelSearch>& rows)
{
    if (rows.empty())
        return;
    out.push_back(XChannelSearch::header(title));
    std::move(rows.begin(), rows.end(), std::back_inserter(out));
}

}  // namespace

std::vector<XChannelSearch> assembleSections(std::vector<XChannelSearch> results, const QString& query)
{
    std::vector<XChannelSearch> channels, programmes, movies, series, plex;
    for (XChannelSearch& row : results) {
        switch (row.kind) {
            case SearchRowKind::channel:
                channels.push_back(std::move(row));
                break;
            case SearchRowKind::programme:
                programmes.push_back(std::move(row));
                break;
            case SearchRowKind::movie:
                movies.push_back(std::move(row));
                break;
            case SearchRowKind::series:
                series.push_back(std::move(row));
                break;
            case SearchRowKind::plex:
                plex.push_back(std::move(row));
                break;
            case SearchRowKind::header:
                break;
        }
    }
    sortPlexResults(plex);
    if (!channels.empty())
        sortByKey(channels, [&query](const XChannelSearch& row) {
            // False sorts before true, so names starting with the query lead. For "news", "News
            // Hour" gives {false, "news hour"} and comes before "City News" with {true, "city
            // news"}. The braces evaluate left to right, so the prefix is tested before name is
            // moved away.
            QString name = lowerName(row);
            return std::pair{!name.startsWith(query), std::move(name)};
        });
    if (!programmes.empty())
        sortByKey(programmes, [](const XChannelSearch& row) { return startOf(row); });
    for (std::vector<XChannelSearch>* rows : {&movies, &series})
        if (!rows->empty())
            sortByKey(*rows, lowerName);

    std::vector<XChannelSearch> out;
    out.reserve(results.size() + 4);
    appendSection(out, kLiveTvChannelsTitle, channels);
    appendSection(out, kUpcomingProgramsTitle, programmes);
    appendSection(out, kMoviesTitle, movies);
    appendSection(out, kSeriesTitle, series);
    appendSection(out, kPlexTitle, plex);
    // The list is never empty: without results it holds this single header.
    if (out.empty())
        out.push_back(XChannelSearch::header(kNoResultsTitle));
    return out;
}

std::vector<XChannelSearch> narrowResults(const std::vector<XChannelSearch>& previous, const CatalogueScan& scan,
                                          qint64 now)
{
    // The scan must come with its caches; the pointer is followed unchecked.
    SearchWindowCaches& caches = *scan.caches;
    // Without words this is false for any text, since matchesAllWords finds nothing for an empty
    // list; movies and series then drop out.
    const auto matches = [&](const QString& text) {
        return caches.matchesAllWords(caches.strings().toLowerCase(text), scan.words);
    };
    // Plex items are found by their normalised texts; a query without such words keeps every item.
    const QStringList plexWords = caches.splitSearchQuery(normalizePlexText(scan.query));
    std::vector<XChannelSearch> out;
    for (const XChannelSearch& row : previous) {
        switch (row.kind) {
            case SearchRowKind::channel:
            case SearchRowKind::programme:
                // Live rows are built anew instead of copied, because the kind and the programme
                // may differ under the new query. A failed name match is passed on, not dropped
                // here: liveRowFor decides whether a row remains.
                if (auto live =
                        liveRowFor(*row.channel, matches(row.channel->name), row.providerName, row.category, scan, now))
                    out.push_back(std::move(*live));
                break;
            case SearchRowKind::movie:
                if (matches(movieSearchText(*row.stream)))
                    out.push_back(row);
                break;
            case SearchRowKind::series:
                if (matches(seriesSearchText(*row.seriesInfo, scan.detailedSearch)))
                    out.push_back(row);
                break;
            case SearchRowKind::plex:
                // The empty test has to come first, as matchesAllWords answers false without words
                // and would drop each Plex row.
                if (plexWords.isEmpty() || caches.matchesAllWords(plexSearchText(row.plex->item), plexWords))
                    out.push_back(row);
                break;
            case SearchRowKind::header:
                break;
        }
    }
    return out;
}

}  // namespace korvid::search
