#include "app/playback/next_episode_order.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvid::playback {

std::optional<std::pair<qint64, qint64>> episodeCode(const QString& title)
{
    static const QRegularExpression pattern(QStringLiteral("[sS](\\d+)[eE](\\d+)"));
    const QRegularExpressionMatch match = pattern.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) {
        bool ok = false;
        const qint64 value = match.captured(group).toLongLong(&ok);
        return ok ? value : qint64{-1};
    };
    return std::pair{number(1), number(2)};
}

std::vector<EpisodeWrapper> flattenEpisodes(const XSeries& series)
{
    std::vector<EpisodeWrapper> ordered;
    for (const auto& [key, episodes] : series.episodes) {
        for (const XSeriesEpisode& episode : episodes) {
            qint64 season = -1;
            qint64 number = -1;
            if (const auto code = episode.title.isEmpty() ? std::nullopt : episodeCode(episode.title))
                std::tie(season, number) = *code;
            if (season < 1)
                season = episode.season;
            if (number < 1)
                number = episode.episodeNum;
            if (season < 0 || number < 0)
                continue;
            ordered.push_back(EpisodeWrapper{episode, season, number});
        }
    }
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
    if (std::pair{next.season, next.episodeNum} <= std::pair{current->season, current->episodeNum})
        return std::nullopt;
    return next;
}

}  // namespace korvid::playback
