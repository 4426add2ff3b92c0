/*
 * Finds the episode that follows a given one by walking the server's library. It loads the current
 * item, finds its show, lists the seasons, then lists the episodes of the current season and, at
 * its end, those of the next. Each step depends on the one before, so the requests run in
 * sequence. A step that finds nothing logs the reason and returns no episode, while a failed
 * request is not caught here and reaches the caller.
 */
#include "app/plex_playback/next_episode_finder.h"

#include "app/foundation/log/logger.h"
#include "app/plex_playback/plex_item_titles.h"

#include <algorithm>

namespace korvid::plex {

namespace {

// Only this many search results are examined, so a show further down the results is not found.
constexpr int kShowSearchPageSize = 50;

void logNext(const Logger& logger, const QString& text)
{
    logger.logI(QStringLiteral("[PlexNextEpisode] ") + text);
}

// The children of one type, by index.
std::vector<PlexItem> sortedOfType(std::vector<PlexItem> children, PlexItemType type)
{
    // Other types are dropped before sorting, so stepping to the next element moves from season to
    // season or episode to episode.
    std::erase_if(children, [type](const PlexItem& child) { return child.type != type; });
    // A missing index counts as 0 and sorts first: 3, none, 1 becomes none, 1, 3. The stable sort
    // keeps the server's order among equal indexes.
    std::stable_sort(children.begin(), children.end(),
                     [](const PlexItem& a, const PlexItem& b) { return a.index.value_or(0) < b.index.value_or(0); });
    return children;
}

// The references stay valid across the wait because findNextEpisode awaits this task at once and
// holds the referenced objects in its own frame or by reference from its caller.
QCoro::Task<std::optional<QString>> showKeyOf(const PlexDirectoryClient& directory, const PlexServer& server,
                                              const PlexItem& episode, const QString& seriesTitle)
{
    // The episode usually names its show directly, which saves a search and avoids confusing shows
    // with the same title.
    if (episode.grandparentRatingKey && !episode.grandparentRatingKey->isEmpty())
        co_return *episode.grandparentRatingKey;
    const PlexItemsPage found = co_await directory.search(server, seriesTitle, kShowSearchPageSize);
    const QString wanted = seriesTitle.toLower();
    // Without that key the title must match in full, ignoring case. The first matching show wins,
    // so two shows of one title are not told apart.
    for (const PlexItem& item : found.items) {
        if (item.type == PlexItemType::show && item.title.toLower() == wanted)
            co_return item.ratingKey;
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<PlexItem>> findNextEpisode(const PlexDirectoryClient& directory, const Logger& logger,
                                                     PlexServer server, QString ratingKey)
{
    const PlexItem current = co_await directory.fetchDetails(server, ratingKey);
    if (current.type != PlexItemType::episode) {
        logNext(logger, QStringLiteral("Current item is not an episode; skipping"));
        co_return std::nullopt;
    }
    // Absent indexes and 0 are refused alike, so an episode in season 0 gets no successor. Passing
    // this check also proves that both optionals hold a value, which the dereferences below rely
    // on.
    if (current.parentIndex.value_or(0) < 1 || current.index.value_or(0) < 1) {
        logNext(logger, QStringLiteral("Missing season/episode index for current item; cannot determine next episode"));
        co_return std::nullopt;
    }
    const qint64 season = *current.parentIndex;
    const qint64 episode = *current.index;
    const QString seriesTitle = seriesTitleOf(current);
    if (!current.librarySectionID || current.librarySectionID->isEmpty()) {
        logNext(logger, QStringLiteral("Missing librarySectionId for current episode; cannot enumerate series"));
        co_return std::nullopt;
    }
    const std::optional<QString> showKey = co_await showKeyOf(directory, server, current, seriesTitle);
    if (!showKey) {
        logNext(logger, QStringLiteral("Could not locate series entry for \"%1\"").arg(seriesTitle));
        co_return std::nullopt;
    }
    std::vector<PlexItem> showChildren = co_await directory.fetchChildren(server, *showKey);
    const std::vector<PlexItem> seasons = sortedOfType(std::move(showChildren), PlexItemType::season);
    if (seasons.empty()) {
        logNext(logger, QStringLiteral("No seasons found for series \"%1\"").arg(seriesTitle));
        co_return std::nullopt;
    }
    auto currentSeason = std::find_if(seasons.begin(), seasons.end(),
                                      [season](const PlexItem& s) { return s.index.value_or(0) == season; });
    if (currentSeason == seasons.end())
        currentSeason = seasons.begin();
    std::vector<PlexItem> seasonChildren = co_await directory.fetchChildren(server, currentSeason->ratingKey);
    const std::vector<PlexItem> episodes = sortedOfType(std::move(seasonChildren), PlexItemType::episode);
    if (episodes.empty()) {
        logNext(logger, QStringLiteral("No episodes found for season %1 of \"%2\"").arg(season).arg(seriesTitle));
        co_return std::nullopt;
    }
    // The rating key identifies the exact item, so it is tried first; the episode number serves
    // only when the key is not in the list.
    auto here = std::find_if(episodes.begin(), episodes.end(),
                             [&](const PlexItem& e) { return e.ratingKey == current.ratingKey; });
    if (here == episodes.end())
        here = std::find_if(episodes.begin(), episodes.end(),
                            [episode](const PlexItem& e) { return e.index.value_or(0) == episode; });
    // The successor is the next entry in the sorted list, not the number plus one: with episodes
    // 1, 2 and 4, episode 2 is followed by 4.
    if (here != episodes.end() && std::next(here) != episodes.end())
        co_return *std::next(here);
    // Only the season directly after is tried. With seasons 1, 2 and 3, the last episode of season
    // 1 leads to the first of season 2; if season 2 has no episodes, the search ends without
    // looking at season 3.
    if (std::next(currentSeason) != seasons.end()) {
        std::vector<PlexItem> nextChildren =
            co_await directory.fetchChildren(server, std::next(currentSeason)->ratingKey);
        const std::vector<PlexItem> following = sortedOfType(std::move(nextChildren), PlexItemType::episode);
        if (!following.empty())
            co_return following.front();
    }
    logNext(
        logger,
        QStringLiteral("No next episode available for \"%1\" after S%2E%3").arg(seriesTitle).arg(season).arg(episode));
    co_return std::nullopt;
}

}  // namespace korvid::plex
