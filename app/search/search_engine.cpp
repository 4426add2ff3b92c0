/*
 * Turns query text into sectioned rows, choosing the cheapest way that can answer it: a cached
 * set, a narrowing of the previous rows, or a full scan of the enabled sources in turn. Typing
 * goes through the debounce timer into startSearch, which runs searchOperation, where that choice
 * is made. Because a full search waits between sources, later calls can overtake it; _newestSearch
 * decides whose rows reach the screen, and the lifetime watch stops work after closing. The
 * previous query, its rows and the two flags beside them form the basis for narrowing and must
 * change together.
 */
#include "app/search/search_engine.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/strings.h"
#include "app/search/plex_search.h"
#include "app/search/search_sections.h"
#include "app/search/search_window_caches.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <functional>
#include <utility>

namespace korvid::search {

namespace {

// The first row that is not a header, or 0 when all are.
int firstResult(const std::vector<XChannelSearch>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isHeader())
            return static_cast<int>(i);
    return 0;
}

}  // namespace

// The parameter is moved from first, so the later members are built from _services, which works
// because the class declares it ahead of them.
SearchEngine::SearchEngine(SearchEngineServices services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _searchCache(kResultCacheSize, _services.caches.clock(), _services.caches.monitor(), _services.caches.errorLog()),
      _debounceTimer(_services.globals.clock().createTimer(this))
{
    _debounceTimer->setSingleShot(true);
    // The text is read when the timer fires, not captured here, so the last text typed before the
    // pause is the one searched.
    connect(_debounceTimer.get(), &glaze::Timer::timeout, this, [this] { startSearch(_pendingText); });
    // The rows on screen stay as they are; only the memory of them goes, so the next query can
    // neither hit the cache nor narrow rows of the old catalogue.
    connect(&_services.caches, &SearchWindowCaches::contentChanged, this, [this] {
        forgetResults();
        _services.globals.logger().logD(QStringLiteral("[Search] Catalogue or guide changed: result cache cleared"));
    });
    _services.caches.clearMatchMemo();
    _services.globals.logger().logD(QStringLiteral("[Search] All caches cleared on init - fresh start"));
}

SearchEngine::~SearchEngine()
{
    close();
}

// Also run by the destructor, so it may run twice. Stopping the timer drops a pending search, and
// ending the lifetime makes a full search that is waiting on a source return without touching the
// engine.
void SearchEngine::close()
{
    _debounceTimer->stop();
    _lifetime.end();
}

void SearchEngine::debouncedSearch(const QString& text)
{
    _debounceTimer->stop();
    if (_lifetime.ended()) {
        _services.globals.logger().logW(QStringLiteral("[Search] Debounce after the screen closed: ignored"));
        return;
    }
    // Only the delay depends on this. With rows for "new" on screen, "news" waits 100 ms and "ne"
    // waits 300 ms; whether the rows are really narrowed is decided again in searchOperation,
    // which also looks at the limit flag.
    const bool narrows = canUseSubsetSearchFor(text.toLower().trimmed(), _lastSearchQuery) && _hasPreviousResults &&
                         !_previousResults.empty();
    _pendingText = text;
    _debounceTimer->start(narrows ? kNarrowingDebounceMs : kDebounceMs);
}

bool SearchEngine::canUseSubsetSearchFor(const QString& newQuery, const QString& previousQuery)
{
    // An equally long query is refused as well, so repeating a query is never treated as narrowing
    // it.
    if (previousQuery.isEmpty() || newQuery.isEmpty() || previousQuery.size() >= newQuery.size())
        return false;
    if (newQuery.toLower().startsWith(previousQuery.toLower()))
        return true;
    const QStringList newWords = _services.caches.splitSearchQuery(newQuery);
    const QStringList previousWords = _services.caches.splitSearchQuery(previousQuery);
    if (newWords.size() < previousWords.size())
        return false;
    // Catches words extended in the middle of a query: "sp new" is no prefix of "sports news", yet
    // "sports" starts with "sp" and "news" with "new". Word order does not matter, and one new
    // word may serve several previous ones.
    return std::all_of(previousWords.begin(), previousWords.end(), [&newWords](const QString& previous) {
        return std::any_of(newWords.begin(), newWords.end(),
                           [&previous](const QString& word) { return word.startsWith(previous); });
    });
}

void SearchEngine::startSearch(const QString& text)
{
    glaze::startGuarded(searchOperation(text), errorSink());
}

glaze::ErrorSink SearchEngine::errorSink() const
{
    // Captures the logger and not the engine, so a failure can still be reported after the engine
    // is gone.
    return [log = &_services.globals.logger()](const QString& error, const std::exception_ptr&) {
        log->logW(QStringLiteral("[searchOperation] failed: %1").arg(error));
    };
}

// Copies the query and the filter flags, so a scan keeps the settings it began with even if the
// filters change while it waits. The lifetime watch lets it notice the closing without holding the
// engine.
CatalogueScan SearchEngine::scanFor(const QString& query) const
{
    return CatalogueScan{.globals = &_services.globals,
                         .caches = &_services.caches,
                         .guide = &_services.guide,
                         .lifetime = _lifetime.watch(),
                         .query = query,
                         .words = _services.caches.splitSearchQuery(query),
                         .detailedSearch = _filters.detailedSearch,
                         .searchFutureEpg = _filters.searchFutureEpg};
}

// The order of the checks matters: too short a text clears everything, then the cache is asked,
// then narrowing is tried, and only then does a full search run. The first three finish without
// waiting.
QCoro::Task<> SearchEngine::searchOperation(QString text)
{
    const Logger& log = _services.globals.logger();
    log.logD(QStringLiteral("[searchOperation] Started at %1 with: '%2', filters: TV=%3, Movies=%4, Series=%5, "
                            "Plex=%6, Detailed=%7, Future=%8")
                 .arg(_services.globals.clock().nowMs())
                 .arg(text, util::boolText(_filters.showLiveTv), util::boolText(_filters.showMovies),
                      util::boolText(_filters.showSeries), util::boolText(_plex && _filters.showPlex),
                      util::boolText(_filters.detailedSearch), util::boolText(_filters.searchFutureEpg)));
    if (_lifetime.ended())
        co_return;
    Q_EMIT searchStarted(text);
    if (text.size() < 2) {
        log.logD(QStringLiteral("[searchOperation] Search text too short, clearing results"));
        // A full search still waiting on a source now holds an older number, so it cannot fill the
        // rows cleared here.
        ++_newestSearch;
        _isSearching = false;
        _searchResults.clear();
        _lastSearchQuery.clear();
        _previousResults.clear();
        _hasPreviousResults = false;
        Q_EMIT resultsChanged();
        co_return;
    }
    const QString key = text.toLower().trimmed();
    // A cached set without rows counts as a miss, so a query that found nothing is searched again.
    if (const std::optional<CachedSearchResults> cached = _searchCache.get(key); cached && !cached->results.empty()) {
        log.logD(QStringLiteral("[Search Cache] HIT for '%1' - %2 cached results (wasLimited: %3)")
                     .arg(key)
                     .arg(cached->results.size())
                     .arg(util::boolText(cached->wasLimited)));
        applyCacheHit(key, *cached);
        co_return;
    }
    log.logD(QStringLiteral("[Search Cache] MISS for '%1' - performing full search").arg(key));
    if (canUseSubsetSearchFor(key, _lastSearchQuery) && _hasPreviousResults && !_previousResults.empty()) {
        // A set that stopped at a limit may lack rows that the longer query would match, so it
        // cannot serve as the basis.
        if (!_lastSearchWasLimited) {
            narrow(text);
            co_return;
        }
        log.logD(
            QStringLiteral("[Smart Search] BLOCKED subset search because previous search hit result limit "
                           "(incomplete results)"));
    }
    // The number is taken before the search starts and passed by value; comparing it with the
    // member after the waits shows whether something newer has happened.
    co_await fullSearch(text, key, ++_newestSearch);
}

void SearchEngine::applyCacheHit(const QString& key, const CachedSearchResults& cached)
{
    ++_newestSearch;
    _searchResults = cached.results;
    _isSearching = false;
    _selectedIndex = _searchResults.empty() ? -1 : 0;
    _lastSearchQuery = key;
    _previousResults = _searchResults;
    // A limited set is not offered as a basis for narrowing, so a longer query after this hit goes
    // to a full search.
    _hasPreviousResults = !cached.wasLimited;
    _lastSearchWasLimited = cached.wasLimited;
    Q_EMIT resultsChanged();
}

// Runs without a wait, so nothing can change the previous rows while they are being filtered. The
// result becomes the new basis: "new", "news" and "news h" can each narrow the one before.
void SearchEngine::narrow(const QString& text)
{
    ++_newestSearch;
    const QString key = text.toLower().trimmed();
    const CatalogueScan scan = scanFor(key);
    // The clock counts milliseconds and narrowResults is given whole seconds, so 5400 ms is passed
    // as 5.
    std::vector<XChannelSearch> rows = assembleSections(
        narrowResults(_previousResults, scan, _services.globals.clock().nowMs() / 1000), text.toLower());
    _searchResults = rows;
    _isSearching = false;
    _lastSearchQuery = key;
    _selectedIndex = firstResult(rows);
    // Stores a copy, so it has to come before the move below. The limit flag is false here,
    // because searchOperation narrows only from a complete set.
    _searchCache.put(key, {rows, _lastSearchWasLimited});
    _previousResults = std::move(rows);
    _services.globals.logger().logD(
        QStringLiteral("[Smart Search] Subset search complete: %1 results").arg(_searchResults.size()));
    Q_EMIT resultsChanged();
}

// The rows on screen are emptied at once, but the previous query and rows change only if this
// search is still the newest at its end, so an overtaken one leaves the basis of the newer search
// alone.
QCoro::Task<> SearchEngine::fullSearch(QString text, QString key, std::uint64_t serial)
{
    // What was selected, to select the same item again if the new rows hold it.
    QString section;
    QString name;
    if (_selectedIndex >= 0 && _selectedIndex < static_cast<int>(_searchResults.size()) &&
        !_searchResults[_selectedIndex].isHeader()) {
        name = _searchResults[_selectedIndex].name();
        // The nearest header above the selected row names its section: with a header at 0 and row
        // 2 selected, the walk passes 1 and stops at 0.
        for (int i = _selectedIndex - 1; i >= 0; --i)
            if (_searchResults[i].isHeader()) {
                section = _searchResults[i].category;
                break;
            }
    }
    _isSearching = true;
    _searchResults.clear();
    Q_EMIT resultsChanged();
    // With every content type off there is nothing to scan; a lone header says so, and it is
    // neither cached nor made a basis for narrowing.
    if (!_filters.anyContentFilterEnabled(plexSearchAvailable())) {
        _searchResults = {XChannelSearch::header(kNoContentTypesTitle)};
        _isSearching = false;
        _selectedIndex = 0;
        Q_EMIT resultsChanged();
        co_return;
    }

    // Taken into locals before the first wait, because the engine may be destroyed during one.
    // Until the watch has been checked, the code after a wait must not touch a member.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const glaze::Clock& clock = _services.globals.clock();
    const Logger& log = _services.globals.logger();
    // Read before the first source runs, so a content change during any of them leaves a different
    // number at the end and keeps the rows out of the cache.
    const std::uint64_t generation = _services.caches.contentGeneration();
    const std::int64_t startedUs = clock.monotonicUs();
    const CatalogueScan scan = scanFor(text.toLower());
    const SearchFilters filters = _filters;
    std::vector<XChannelSearch> found;
    bool limited = false;
    // Each source copies what it reads into its own frame: nothing here must outlive an await.
    using Source = std::function<QCoro::Task<SourceRows>()>;
    std::vector<std::pair<QString, Source>> sources;
    if (filters.showLiveTv)
        sources.emplace_back(QStringLiteral("Live TV"), [scan] { return searchLiveTv(scan); });
    if (filters.showMovies)
        sources.emplace_back(QStringLiteral("Movies"), [scan] { return searchMovies(scan); });
    if (filters.showSeries)
        sources.emplace_back(QStringLiteral("Series"), [scan] { return searchSeries(scan); });
    // Plex gets the trimmed text in its original case, unlike the lower-cased scan, and is skipped
    // for a text of blanks only.
    if (_plex && filters.showPlex && !text.trimmed().isEmpty()) {
        const PlexScan plexScan{_plex, &_services.caches, &log, text.trimmed()};
        sources.emplace_back(QStringLiteral("Plex"), [plexScan] { return searchPlex(plexScan); });
    }
    for (const auto& [label, search] : sources) {
        const std::int64_t sourceStartUs = clock.monotonicUs();
        SourceRows answer = co_await search();
        if (lifetime.ended()) {
            log.logW(QStringLiteral("[searchOperation] Screen closed during the search: nothing applied"));
            co_return;
        }
        log.logD(QStringLiteral("[Search Timing] %1 search took %2ms, found %3 results")
                     .arg(label)
                     .arg((clock.monotonicUs() - sourceStartUs) / 1000)
                     .arg(answer.rows.size()));
        // One source that stopped early marks the whole set as limited, since a longer query could
        // miss rows from that source.
        limited = limited || answer.limited;
        std::move(answer.rows.begin(), answer.rows.end(), std::back_inserter(found));
    }

    std::vector<XChannelSearch> rows = assembleSections(std::move(found), scan.query);
    log.logD(QStringLiteral("[Search] Prepared %1 rows for display").arg(rows.size()));
    // If searches 4 and 5 overlap, 4 fails this test and changes nothing on screen, but its rows
    // can still be cached below.
    if (serial == _newestSearch) {
        _searchResults = rows;
        _isSearching = false;
        _lastSearchQuery = key;
        _previousResults = rows;
        _hasPreviousResults = true;
        _lastSearchWasLimited = limited;
        // Reads _searchResults, so the new rows must already be in place.
        _selectedIndex = restoredSelection(section, name);
        Q_EMIT resultsChanged();
    }
    // Rows made partly before a catalogue change would show the old catalogue when the query is repeated.
    if (generation == _services.caches.contentGeneration())
        _searchCache.put(key, {std::move(rows), limited});
    log.logD(QStringLiteral("[searchOperation] Completed in %1ms").arg((clock.monotonicUs() - startedUs) / 1000));
}

// Tries the same item in the same section, then the first row of that section, then the first
// result of all. Names match when either contains the other, ignoring case, so a selected "News"
// can move to "News HD"; the first match in row order wins.
int SearchEngine::restoredSelection(const QString& section, const QString& name) const
{
    const auto& rows = _searchResults;
    if (!section.isEmpty() && !name.isEmpty()) {
        const auto header = std::find_if(rows.begin(), rows.end(), [&section](const XChannelSearch& row) {
            return row.isHeader() && row.category == section;
        });
        if (header != rows.end()) {
            const QString wanted = name.toLower();
            for (auto it = header + 1; it != rows.end() && !it->isHeader(); ++it) {
                const QString candidate = it->name().toLower();
                // An empty name is ruled out first, because every string contains the empty one
                // and such a row would always match.
                if (!candidate.isEmpty() &&
                    (it->name() == name || candidate.contains(wanted) || wanted.contains(candidate)))
                    return static_cast<int>(it - rows.begin());
            }
            if (header + 1 != rows.end() && !(header + 1)->isHeader())
                return static_cast<int>(header + 1 - rows.begin());
        }
    }
    return firstResult(rows);
}

// Leaves the rows on screen, the selection and the search number alone; callers that replace the
// rows do that themselves.
void SearchEngine::forgetResults()
{
    _lastSearchQuery.clear();
    _previousResults.clear();
    _hasPreviousResults = false;
    _lastSearchWasLimited = false;
    _searchCache.clear();
}

// The last query and its rows are kept, so typing a longer form of that query can still narrow
// them.
void SearchEngine::clearRows()
{
    ++_newestSearch;
    _searchResults.clear();
    _isSearching = false;
    Q_EMIT resultsChanged();
}

// The set-up and the filter must both be in place before the search starts, since a full search
// adds Plex only when it finds both. After closing they are stored, but nothing is searched.
void SearchEngine::enablePlexSearch(std::shared_ptr<const PlexSearchSetup> setup, const QString& fieldText)
{
    _plex = std::move(setup);
    _filters.showPlex = true;
    forgetResults();
    if (!_lifetime.ended() && fieldText.size() >= 2)
        startSearch(fieldText);
}

void SearchEngine::changeFilters(const SearchFilters& filters, const QString& fieldText)
{
    // Compared before _filters is overwritten. The detailed and future guide flags are left out,
    // because they change how a scan looks and not which content types are on.
    const bool contentChanged = filters.showLiveTv != _filters.showLiveTv ||
                                filters.showMovies != _filters.showMovies ||
                                filters.showSeries != _filters.showSeries || filters.showPlex != _filters.showPlex;
    _filters = filters;
    forgetResults();
    if (fieldText.size() >= 2) {
        startSearch(fieldText);
        return;
    }
    if (_searchResults.empty())
        return;
    ++_newestSearch;
    _searchResults.clear();
    // Turning off the last content type shows the notice; changing only the detailed flag with a
    // short text just leaves the list empty.
    if (contentChanged && !_filters.anyContentFilterEnabled(plexSearchAvailable()))
        _searchResults.push_back(XChannelSearch::header(kNoContentTypesTitle));
    _selectedIndex = 0;
    Q_EMIT resultsChanged();
}

}  // namespace korvid::search
