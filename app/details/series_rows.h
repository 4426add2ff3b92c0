#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_series.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/stream_launch.h"
#include "app/foundation/watch_history.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::details {

using SeasonEpisodes = OrderedMap<QString, std::vector<XSeriesEpisode>>;
// Season number text -> episode number -> the history's item.
using EpisodeHistory = QHash<QString, QHash<qint64, std::shared_ptr<EpisodeWatchHistoryItem>>>;

// Seasons in ascending numeric order of their keys, each season's episodes in ascending episode number.
SeasonEpisodes sortedSeasons(const SeasonEpisodes& episodes);

// Which seasons open expanded: the only one; else the resume target's; else the first with an unfinished started
// episode; else none.
QSet<QString> determineExpandedSeasons(const SeasonEpisodes& seasons, std::optional<qint64> resumeSeason,
                                       const EpisodeHistory& history);

EpisodeHistory historyMap(const std::vector<std::shared_ptr<EpisodeWatchHistoryItem>>& items);
const EpisodeWatchHistoryItem* historyItem(const EpisodeHistory& history, const QString& season, qint64 episode);

// The bar under an episode row: progress of a 30-minute episode, at most 0.95; none once watched or unstarted.
double progressFraction(qint64 progressMs, bool watched);
// The season header's badge: "Complete", "<watched>/<total>", or none when nothing is watched or started.
std::optional<QString> seasonBadge(const std::vector<XSeriesEpisode>& episodes, const QString& season,
                                   const EpisodeHistory& history);

// "mm:ss" of the resume prompt; minutes go past 59.
QString positionText(qint64 positionMs);
QString episodeTitle(const XSeriesEpisode& episode);

// The episode's address at the source: the series stream base, the percent-encoded id and its extension ("ts"
// when it has none).
QString episodeAddress(const ProviderDetails& source, const XSeriesEpisode& episode);
// The first four characters of a release date when it has four, else "" (the series year of an episode launch).
QString recordSeriesYear(const QString& releaseDate);
// The episode at `address` as the series page launches it: its record, its series' category and the series as the
// page knows it, from progressMs.
StreamLaunch episodeLaunch(const QString& providerName, const XSeriesInfo& series, const XSeriesEpisode& episode,
                           const QString& address, qint64 progressMs);
// The record handed to playback: the episode's own extension (also an empty one) and its address as the link.
XStream episodeStream(const XSeriesInfo& series, const XSeriesEpisode& episode, const QString& address);

}  // namespace korvid::details
