#pragma once

#include "app/foundation/records/history_records.h"
#include "app/foundation/records/provider_data.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/watch_history.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::details {

// A series title as the history groups it: trimmed, a trailing dash (with the blanks around it) removed, runs of
// whitespace made one blank; letter case kept.
QString cleanSeriesTitle(const QString& title);
// "<clean title>_<provider or "default">".
QString seriesGroupKey(const EpisodeWatchHistoryItem& item);

// The three rows of the history page.
struct HistoryRows {
    std::vector<XChannelHistory> channels;                         // newest first
    std::vector<std::shared_ptr<MovieWatchHistoryItem>> movies;    // newest first
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> series;  // one per series: its latest episode, newest first
};
HistoryRows historyRows(const std::vector<XChannelHistory>& channelHistory,
                        const std::vector<WatchHistoryItemPtr>& items);

// Where a history entry's movie or series is in the catalogue, and the source it was found under.
template <typename T>
struct CatalogueMatch {
    T item;
    QString providerName;
};

// The catalogue's titles, indexed once per opening of the history page: a movie matches by id, else by exact
// title, else by a title that contains it, each tried over the whole source before the next; a series by its clean
// title, else its title as stored, else a partial match, over the entry's source (an entry without one also tries
// "tv", "series" and "vod"). GUI thread; it reads the catalogue given and must not outlive it.
class CatalogueIndex {
public:
    explicit CatalogueIndex(const ProviderData& catalogue);

    std::optional<CatalogueMatch<XStream>> findMovie(const MovieWatchHistoryItem& item);
    std::optional<CatalogueMatch<XSeriesInfo>> findSeries(const EpisodeWatchHistoryItem& item);

private:
    struct Titles {
        QHash<QString, const XStream*> byId;
        QHash<QString, const XStream*> movieByName;  // lower-case name -> first stream of that name
        std::vector<std::pair<QString, const XStream*>> movies;
        QHash<QString, const XSeriesInfo*> seriesByName;
        std::vector<std::pair<QString, const XSeriesInfo*>> series;
        bool moviesBuilt = false;
        bool seriesBuilt = false;
    };
    Titles& titles(const QString& providerName, bool series);

    const ProviderData& _catalogue;
    QHash<QString, Titles> _titles;
};

// The history page's bar: the resume position against 90 minutes for a movie, 45 for an episode; none (0) up to
// 30 seconds.
double historyFraction(qint64 positionMs, bool episode);

// The selected card after moving to a row of `count` cards.
int clampCardIndex(int index, int count);

}  // namespace korvid::details
