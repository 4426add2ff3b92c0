/*
 * Puts a series' episodes into one playing order and finds what follows a given one. findSuccessor
 * looks only at the neighbouring entry, so it needs a list sorted as flattenEpisodes returns it.
 */
#include "app/playback/next_episode_order.h"

#include "app/playback/episode_code.h"

#include <algorithm>

namespace korvid::playback {

std::vector<EpisodeWrapper> flattenEpisodes(const XSeries& series)
{
    std::vector<EpisodeWrapper> ordered;
    for (const auto& [key, episodes] : series.episodes) {
        for (const XSeriesEpisode& episode : episodes) {
            qint64 season = -1;
            qint64 number = -1;
            if (const std::optional<EpisodeCode> code = readEpisodeCode(episode.title)) {
                season = code->season;
                number = code->episode;
            }
            // Each number falls back to the record by itself; a title without a code leaves both
            // at -1 and takes both from there.
            if (season < 1)
                season = episode.season;
            if (number < 1)
                number = episode.episodeNum;
            if (season < 0 || number < 0)
                continue;
            ordered.push_back(EpisodeWrapper{episode, season, number});
        }
    }
    // Stable, so entries with equal numbers keep the order they were collected in.
    std::stable_sort(ordered.begin(), ordered.end(), [](const EpisodeWrapper& a, const EpisodeWrapper& b) {
        return std::pair{a.season, a.episodeNum} < std::pair{b.season, b.episodeNum};
    });
    return ordered;
}

std::optional<EpisodeWrapper> findSuccessor(const std::vector<EpisodeWrapper>& ordered, qint64 season, qint64 episode)
{
    const auto current = std::find_if(ordered.begin(), ordered.end(), [&](const EpisodeWrapper& entry) {
        return entry.season == season && entry.episodeNum == episode;
    });
    if (current == ordered.end() || current + 1 == ordered.end())
        return std::nullopt;
    const EpisodeWrapper& next = *(current + 1);
    // With (1,3), (1,3), (1,4), asking for (1,3) finds the first entry, whose neighbour is equal,
    // so the result is none.
    if (std::pair{next.season, next.episodeNum} <= std::pair{current->season, current->episodeNum})
        return std::nullopt;
    return next;
}

}  // namespace korvid::playback
