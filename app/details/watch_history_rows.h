#pragma once

#include "app/foundation/records/history_records.h"
#include "app/foundation/records/provider_data.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/watch_history.h"

#include <QHash>
#include <QString>

#include <cstdint>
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

// Where a catalogue item stood when the titles were copied: its source, its category, its place in that category's
// list, and its name and id, by which it is known again.
struct CatalogueSpot {
    QString providerName;
    QString categoryId;
    std::size_t index = 0;
    QString name;
    QString id;
};

// The names and ids of the movies and series of some sources in catalogue order, copied from the catalogue so that
// they can be indexed on another thread.
struct CatalogueTitles {
    struct Title {
        QString name;
        QString id;
    };
    struct List {
        QString categoryId;
        std::vector<Title> titles;
    };
    QHash<QString, std::vector<List>> movies;  // by source
    QHash<QString, std::vector<List>> series;  // by source
};

// Copies the titles of every source the rows' movies and series can be found under, a run at a time, so that the
// work can pause between runs (each copy touches its texts' shared counts, scattered over the heap). Every run
// looks its list up again, since the catalogue may change during a pause. GUI thread.
class TitleCopy {
public:
    explicit TitleCopy(const HistoryRows& rows);

    // Copies up to `count` more titles; false once every title is copied.
    bool copyMore(const ProviderData& catalogue, std::size_t count);
    CatalogueTitles take() { return std::move(_titles); }

private:
    struct Part {
        bool series = false;
        QString source;
    };
    std::vector<Part> _parts;
    std::size_t _part = 0;
    std::vector<QString> _categoryIds;  // of the part being copied, taken at its start
    std::size_t _category = 0;
    std::size_t _item = 0;
    CatalogueTitles _titles;
};

// The titles of every source the rows' movies and series can be found under, all at once. GUI thread.
CatalogueTitles catalogueTitles(const ProviderData& catalogue, const HistoryRows& rows);

// The titles, indexed once per source and kind when first asked: a movie matches by id, else by exact title, else
// by a title that contains it, each tried over the whole source before the next; a series by its clean title, else
// its title as stored, else a partial match, over the entry's source (an entry without one also tries "tv",
// "series" and "vod"). Any thread.
class CatalogueIndex {
public:
    explicit CatalogueIndex(CatalogueTitles titles);

    std::optional<CatalogueSpot> findMovie(const MovieWatchHistoryItem& item);
    std::optional<CatalogueSpot> findSeries(const EpisodeWatchHistoryItem& item);

private:
    struct Entry {
        QString name;  // lower-case
        std::uint32_t list = 0;
        std::uint32_t item = 0;
    };
    struct Index {
        QString source;
        const std::vector<CatalogueTitles::List>* lists = nullptr;
        QHash<QString, qsizetype> byId;    // -> entry
        QHash<QString, qsizetype> byName;  // lower-case name -> first entry of that name
        std::vector<Entry> entries;
        bool built = false;

        CatalogueSpot spot(qsizetype entry) const;
    };
    Index& index(const QString& providerName, bool series);

    CatalogueTitles _titles;
    QHash<QString, Index> _movies;
    QHash<QString, Index> _series;
};

// The rows' movies and series as copies, which another thread can read while the history changes.
struct HistoryQueries {
    std::vector<MovieWatchHistoryItem> movies;
    std::vector<EpisodeWatchHistoryItem> series;
};
HistoryQueries historyQueries(const HistoryRows& rows);

// Where each row's movie and series was found, row by row. Any thread.
struct HistorySpots {
    std::vector<std::optional<CatalogueSpot>> movies;
    std::vector<std::optional<CatalogueSpot>> series;
};
HistorySpots findHistorySpots(CatalogueTitles titles, const HistoryQueries& queries);

// The catalogue's item at the spot, when it is still the one found there (same name and id). GUI thread.
std::optional<XStream> movieAt(const ProviderData& catalogue, const CatalogueSpot& spot);
std::optional<XSeriesInfo> seriesAt(const ProviderData& catalogue, const CatalogueSpot& spot);

// The history page's bar: the resume position against 90 minutes for a movie, 45 for an episode; none (0) up to
// 30 seconds.
double historyFraction(qint64 positionMs, bool episode);

// The selected card after moving to a row of `count` cards.
int clampCardIndex(int index, int count);

}  // namespace korvid::details
