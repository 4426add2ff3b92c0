#pragma once

#include "app/search/search_row.h"
#include "glaze/lifetime.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvid {
class Globals;
}

namespace korvid::search {

class SearchWindowCaches;

// What the search reads of the window's guide (EpgCache). Both answer nothing while the guide is stale.
struct SearchGuide {
    // The programme on air on a guide channel.
    std::function<std::optional<EpgProg>(const QString& epgChannelId)> currentProgram;
    // A guide channel's programmes that end after `from` and start no later than `to` (Unix seconds), by start.
    std::function<std::vector<EpgProg>(const QString& epgChannelId, qint64 from, qint64 to)> sortedPrograms;
};

// What one search hands each catalogue source. The pointed-to objects belong to the window and outlive the
// search; `lifetime` ends when the search screen closes.
struct CatalogueScan {
    static constexpr std::size_t kRowLimit = 100;

    const Globals* globals = nullptr;
    SearchWindowCaches* caches = nullptr;
    const SearchGuide* guide = nullptr;
    glaze::Lifetime::Watch lifetime;
    QString query;  // lower-cased as typed (not trimmed)
    QStringList words;
    bool detailedSearch = false;
    bool searchFutureEpg = false;
};

// One source's rows, and whether it stopped early (row limit reached, or the screen closed during a pause).
struct SourceRows {
    std::vector<XChannelSearch> rows;
    bool limited = false;
};

// The catalogue sources: enabled sources only, items in catalogue order, at most 100 rows each. Every source
// yields to the event loop for 1 ms after 16 ms of work, so typing and painting go on during a long scan.
QCoro::Task<SourceRows> searchLiveTv(CatalogueScan scan);
QCoro::Task<SourceRows> searchMovies(CatalogueScan scan);
QCoro::Task<SourceRows> searchSeries(CatalogueScan scan);

// The texts a movie or series is found by: the full scans and the narrowing of earlier rows both use these.
QString movieSearchText(const XStream& movie);
QString seriesSearchText(const XSeriesInfo& series, bool detailed);

// The live row a channel gives for the words: a channel row when its lower-cased name matches, else, with
// `searchFutureEpg`, a programme row for its first programme (by start) not ended at `now` whose title matches.
std::optional<XChannelSearch> liveRowFor(const XChannel& channel, bool nameMatches, const QString& source,
                                         const QString& categoryId, const CatalogueScan& scan, qint64 now);

}  // namespace korvid::search
