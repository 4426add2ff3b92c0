/*
 * Prepares the data behind the series page and the records handed to playback, as free functions
 * that keep no state. Seasons and episodes are sorted first, and the watch history is indexed by
 * season text and episode number. The expanded set and the header badges are then worked out from
 * both. The season key links the two sides, so it has to be spelled the same in each. For
 * playback, the address is built first and passed into the launch record.
 */
#include "app/details/series_rows.h"

#include "app/sources/uri_component.h"
#include "app/sources/xstream_utils.h"

#include <algorithm>

namespace korvid::details {

namespace {

// Every progress bar is measured against this one length, not the episode's own running time.
constexpr qint64 kEpisodeLengthMs = 1'800'000;
constexpr double kLargestFraction = 0.95;

// A key that is not a number counts as 0, so it sorts ahead of season 1.
qint64 seasonNumber(const QString& key)
{
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    return ok ? number : 0;
}

QString episodeIcon(const XSeriesInfo& series, const XSeriesEpisode& episode)
{
    return episode.info && !episode.info->cover.isEmpty() ? episode.info->cover : series.cover;
}

}  // namespace

SeasonEpisodes sortedSeasons(const SeasonEpisodes& episodes)
{
    std::vector<QString> keys;
    for (const auto& [key, list] : episodes)
        keys.push_back(key);
    // Compares numbers because text order would put "10" before "2". The stable sort keeps keys of
    // equal value in their incoming order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return seasonNumber(a) < seasonNumber(b); });
    SeasonEpisodes sorted;
    for (const QString& key : keys) {
        // Copies the list so that sorting leaves the caller's map as it was.
        std::vector<XSeriesEpisode> list = *episodes.find(key);
        std::stable_sort(list.begin(), list.end(),
                         [](const XSeriesEpisode& a, const XSeriesEpisode& b) { return a.episodeNum < b.episodeNum; });
        sorted.insertOrAssign(key, std::move(list));
    }
    return sorted;
}

EpisodeHistory historyMap(const std::vector<std::shared_ptr<EpisodeWatchHistoryItem>>& items)
{
    EpisodeHistory history;
    for (const auto& item : items)
        history[QString::number(item->seasonNumber)][item->episodeNumber] = item;
    return history;
}

// The returned pointer is borrowed from the history's shared item, so it should not be kept beyond
// it.
const EpisodeWatchHistoryItem* historyItem(const EpisodeHistory& history, const QString& season, qint64 episode)
{
    const auto seasonIt = history.constFind(season);
    if (seasonIt == history.constEnd())
        return nullptr;
    const auto it = seasonIt->constFind(episode);
    return it == seasonIt->constEnd() ? nullptr : it->get();
}

QSet<QString> determineExpandedSeasons(const SeasonEpisodes& seasons, std::optional<qint64> resumeSeason,
                                       const EpisodeHistory& history)
{
    if (seasons.size() == 1)
        return {seasons.begin()->first};
    // The resume target wins over the history and is not checked against the seasons present.
    if (resumeSeason)
        return {QString::number(*resumeSeason)};
    // Stops at the first match in map order, so the caller should pass sorted seasons to get the
    // lowest one.
    for (const auto& [key, list] : seasons) {
        const auto it = history.constFind(key);
        if (it == history.constEnd())
            continue;
        for (const auto& item : *it) {
            if (item->progressMs >= 1 && !item->watched)
                return {key};
        }
    }
    return {};
}

double progressFraction(qint64 progressMs, bool watched)
{
    if (progressMs < 1 || watched)
        return 0;
    // 900,000 ms gives 0.5. From 1,710,000 ms (28.5 minutes) on, the bar stays at 0.95, so an
    // unwatched episode never looks finished.
    return std::clamp(static_cast<double>(progressMs) / kEpisodeLengthMs, 0.0, kLargestFraction);
}

std::optional<QString> seasonBadge(const std::vector<XSeriesEpisode>& episodes, const QString& season,
                                   const EpisodeHistory& history)
{
    int watched = 0;
    bool started = false;
    for (const XSeriesEpisode& episode : episodes) {
        const EpisodeWatchHistoryItem* item = historyItem(history, season, episode.episodeNum);
        if (!item)
            continue;
        // Watched is tested first, so a finished episode with leftover progress counts once, as
        // watched.
        if (item->watched)
            ++watched;
        else if (item->progressMs > 0)
            started = true;
    }
    // One started episode out of ten still gives a badge, "0/10". An empty season leaves here,
    // before 0 watched of 0 could read as "Complete".
    if (watched == 0 && !started)
        return std::nullopt;
    const int total = static_cast<int>(episodes.size());
    if (watched == total)
        return QStringLiteral("Complete");
    return QStringLiteral("%1/%2").arg(watched).arg(total);
}

// 3,725,000 ms is 62 minutes and 5 seconds, shown as "62:05"; leftover milliseconds are dropped.
QString positionText(qint64 positionMs)
{
    const qint64 minutes = positionMs / 60'000;
    const qint64 seconds = (positionMs % 60'000) / 1000;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString episodeTitle(const XSeriesEpisode& episode)
{
    return episode.title.isEmpty() ? QStringLiteral("Episode %1").arg(episode.episodeNum) : episode.title;
}

QString episodeAddress(const ProviderDetails& source, const XSeriesEpisode& episode)
{
    QString base = XStreamUtils::getStreamURLBase(source, QStringLiteral("series"));
    // Drops a trailing slash because one is added before the id below.
    if (base.endsWith(u'/'))
        base.chop(1);
    const QString extension = episode.containerExtension.isEmpty() ? QStringLiteral("ts") : episode.containerExtension;
    // The id goes into the address path: a panel's odd id must not change the path's shape.
    return base + u'/' + encodeUriComponent(episode.id) + u'.' + extension;
}

QString recordSeriesYear(const QString& releaseDate)
{
    return releaseDate.size() >= 4 ? releaseDate.left(4) : QString();
}

StreamLaunch episodeLaunch(const QString& providerName, const XSeriesInfo& series, const XSeriesEpisode& episode,
                           const QString& address, qint64 progressMs)
{
    // Season and episode numbers come from the episode record itself, not from the key it was
    // listed under.
    return StreamLaunch{episodeStream(series, episode, address), providerName, series.categoryId, progressMs,
                        EpisodeOfSeries{series.seriesId, series.name, recordSeriesYear(series.releaseDate),
                                        episode.season, episode.episodeNum}};
}

XStream episodeStream(const XSeriesInfo& series, const XSeriesEpisode& episode, const QString& address)
{
    XStream stream;
    stream.num = 0;
    stream.name = episodeTitle(episode);
    stream.streamType = QStringLiteral("series");
    stream.streamId = episode.id;
    stream.streamIcon = episodeIcon(series, episode);
    // Text that is not a number becomes 0 here, the same value a missing info block gives the
    // rating.
    stream.added = episode.added.toLongLong();
    stream.categoryId = series.categoryId;
    stream.containerExtension = episode.containerExtension;
    stream.directSource = episode.directSource;
    stream.rating = episode.info ? episode.info->rating : 0;
    stream.seriesId = series.seriesId;
    stream.link = address;
    return stream;
}

}  // namespace korvid::details
