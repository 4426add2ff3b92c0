#pragma once

#include "app/catalogue/evictable_cache.h"
#include "app/search/catalogue_search.h"
#include "app/search/search_row.h"

#include "glaze/guarded_task.h"
#include "glaze/lifetime.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

namespace glaze {
class Timer;
}

namespace korvid {
class Globals;
}

namespace korvid::search {

class SearchWindowCaches;
struct PlexSearchSetup;

// What the search engine reads of its window.
struct SearchEngineServices {
    const Globals& globals;  // the catalogue, the source registry, the clock and the log
    SearchWindowCaches& caches;
    SearchGuide guide;
};

// The search screen's engine: turns the field's text into result rows in sections. It debounces typing, answers
// repeated queries from a cache of 50 result sets, narrows the previous rows when the new query only narrows the
// old one, and otherwise searches live channels, movies, series and, once set up, Plex one after the other. Several
// searches may run at once (a scan yields during long work); only the one started last puts its rows on screen, and
// each that completes keeps its own rows in the cache. A catalogue or guide update empties the cache. Closing stops
// every search at its next pause: nothing changes or is cached after that. GUI thread only.
class SearchEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kResultCacheSize = 50;
    static constexpr int kDebounceMs = 300;
    static constexpr int kNarrowingDebounceMs = 100;

    explicit SearchEngine(SearchEngineServices services, QObject* parent = nullptr);
    ~SearchEngine() override;

    // Searches the text after the debounce (100 ms when it can narrow the rows on screen, else 300 ms); a newer
    // call replaces a pending one.
    void debouncedSearch(const QString& text);
    // Runs one search now. Completes once its rows are applied (or, when overtaken, cached).
    QCoro::Task<> searchOperation(QString text);
    // searchOperation started without a waiter; a failure goes to the window's log.
    void startSearch(const QString& text);
    // A filter button changed: forgets cached and previous results, then searches the field's text again when it
    // has 2 or more characters; otherwise empties the rows (or, with no content type left, says so).
    void changeFilters(const SearchFilters& filters, const QString& fieldText);
    // The field was emptied: the rows go at once, and no search running now puts its rows on screen.
    void clearRows();
    // Plex search is set up: its filter is on, cached and previous results are forgotten and the field's text (2 or
    // more characters) is searched again, so a query typed during the set-up gets its Plex rows.
    void enablePlexSearch(std::shared_ptr<const PlexSearchSetup> setup, const QString& fieldText);
    // The screen is going: pending and running searches end without effect.
    void close();

    const SearchFilters& filters() const { return _filters; }
    bool plexSearchAvailable() const { return _plex != nullptr; }
    const std::vector<XChannelSearch>& searchResults() const { return _searchResults; }
    bool isSearching() const { return _isSearching; }
    // The selected row, -1 for none; the screen's keys move it.
    int selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(int index) { _selectedIndex = index; }
    // The trimmed lower-case query whose rows are on screen.
    const QString& lastSearchQuery() const { return _lastSearchQuery; }
    int cachedResultSets() const { return _searchCache.length(); }
    // Whether the last full search (or cached set) stopped early somewhere.
    bool lastSearchWasLimited() const { return _lastSearchWasLimited; }

    // Whether the rows of `previousQuery` hold every row of `newQuery`: the new query is longer and either starts
    // with the previous one or has, for every previous word, a word that starts with it.
    bool canUseSubsetSearchFor(const QString& newQuery, const QString& previousQuery);

Q_SIGNALS:
    // The rows, the selection or the searching flag changed.
    void resultsChanged();
    // A search of the text begins (after any debounce).
    void searchStarted(const QString& text);

private:
    struct CachedSearchResults {
        std::vector<XChannelSearch> results;
        bool wasLimited = false;
    };

    CatalogueScan scanFor(const QString& query) const;
    // Where a search started without a waiter reports a failure: the window's log, which outlives the screen.
    glaze::ErrorSink errorSink() const;
    void forgetResults();
    void applyCacheHit(const QString& key, const CachedSearchResults& cached);
    void narrow(const QString& text);
    QCoro::Task<> fullSearch(QString text, QString key, std::uint64_t serial);
    // The selection after a full search: the same item (by section and name) where it can, else the first result.
    int restoredSelection(const QString& section, const QString& name) const;

    SearchEngineServices _services;
    // Ends with close(): the search screen can close long before its window.
    glaze::Lifetime _lifetime;
    SearchFilters _filters;
    std::shared_ptr<const PlexSearchSetup> _plex;
    EvictableCache<QString, CachedSearchResults> _searchCache;
    std::unique_ptr<glaze::Timer> _debounceTimer;
    QString _pendingText;
    std::vector<XChannelSearch> _searchResults;
    QString _lastSearchQuery;
    std::vector<XChannelSearch> _previousResults;
    bool _hasPreviousResults = false;
    bool _lastSearchWasLimited = false;
    bool _isSearching = true;
    int _selectedIndex = 1;
    // Rises with every search and every change of the rows: a search whose number is no longer the newest keeps
    // its rows off screen.
    std::uint64_t _newestSearch = 0;
};

}  // namespace korvid::search
