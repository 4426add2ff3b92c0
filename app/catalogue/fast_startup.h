#pragma once

#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/xtream_list_reading.h"
#include "app/foundation/provider_details.h"

#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Scope;
}

namespace korvid {

class CataloguePipeline;
class Globals;

// The window's cache-first catalogue load (FastStartup): at start every source's catalogue comes from the replies
// earlier runs left in the HTTP cache, read from disk only and whatever their age, before any network request;
// sources whose replies are missing or unreadable then go to the network, and the guide download starts. It also
// offers the background refresh and the movie-and-series repair pass. Runs at most once per window (its flags are
// the window's). Stored replies are read with the worker's readers and rules, so a source shows the records a network
// load of the same replies gives; disk reads, decoding and record building run on the thread pool, and the records
// go into the catalogue through its one merge (MergeMode::cachedStart). GUI thread only.
class FastStartup {
public:
    // Starts a task that belongs to the window (ended with it).
    using StartInWindow = std::function<void(QCoro::Task<>)>;

    // scope: the window's; its end unwinds every load after its next wait (none in tests that close no window).
    // triggerEpgLoad: starts the guide download without waiting for it.
    FastStartup(Globals& globals, std::shared_ptr<const glaze::Scope> scope, CataloguePipeline& catalogue,
                StartInWindow startInWindow, std::function<void()> triggerEpgLoad);
    ~FastStartup();
    FastStartup(const FastStartup&) = delete;
    FastStartup& operator=(const FastStartup&) = delete;

    [[nodiscard]] bool inProgress() const { return _inProgress; }
    [[nodiscard]] bool completed() const { return _completed; }
    // True while sources without a cache are loading from the network after the fast start.
    [[nodiscard]] bool fetchingFromNetwork() const { return !_fetching.isEmpty(); }

    // Returns at once when already running or completed. Throws only for a failure outside one source's load.
    QCoro::Task<> performFastStartup(ProviderRegistry providers);
    // One catalogue-worker request for all sources but those loading from the network already.
    QCoro::Task<> performBackgroundRefresh(ProviderRegistry providers);
    // For Xtream sources with movies and series on but none in the catalogue: the cache, then the network.
    QCoro::Task<> ensureVodSeries(ProviderRegistry providers);

    // True when the live part was fully taken from the cache.
    QCoro::Task<bool> loadCachedCategoriesAndChannels(QString name, ProviderDetails details);
    // True when all four movie and series parts were taken from the cache.
    QCoro::Task<bool> loadCachedVodAndSeries(QString name, ProviderDetails details);

private:
    // A source deleted while its cached lists were being read gets none of them back: only sources the window
    // still holds are written or fetched.
    [[nodiscard]] bool holds(const QString& name) const;
    QCoro::Task<> loadMissingProvidersFromNetwork(ProviderRegistry providers, QStringList missing);
    void triggerEpgLoadingInBackground(const ProviderRegistry& providers);
    QCoro::Task<bool> loadCachedPlaylist(QString name, ProviderDetails details);
    // Stored replies are read with the worker's readers and rules (xtream_list_reading.h), on the pool.
    template <typename Result>
    QCoro::Task<std::optional<Result>> readOnPool(std::function<Result(XtreamParseContext&)> read);
    // A category list; none when its reply is missing or unreadable.
    QCoro::Task<std::optional<CategoryTable>> readCategories(QString name, ProviderDetails details, QString action,
                                                             CategoryKind kind);
    // An item list settled with its categories `cats` (which the settling may change); none when its reply is
    // missing or unreadable, or when the adult filter has no categories to filter it by.
    template <typename T>
    QCoro::Task<std::optional<CategoryLists<T>>> readItems(
        QString name, ProviderDetails details, QString action,
        std::function<CategoryLists<T>(XtreamParseContext&, const QByteArray&)> read, CategoryKind kind,
        XtreamPartLabels labels, std::optional<CategoryTable>& cats);
    // Writes what was read through the catalogue's merge, as the worker's records are written.
    QCoro::Task<> keep(QString name, CatalogueRecord record);

    // A wait of the window: throws WaitAbandoned after it when the window closed meanwhile.
    template <typename T>
    QCoro::Task<T> inWindow(QCoro::Task<T> task);

    Globals& _globals;
    std::shared_ptr<const glaze::Scope> _scope;
    CataloguePipeline& _catalogue;
    StartInWindow _startInWindow;
    std::function<void()> _triggerEpgLoad;
    bool _inProgress = false;
    bool _completed = false;
    // The sources loadMissingProvidersFromNetwork is still to fetch or fetching.
    QSet<QString> _fetching;
};

// The body the HTTP cache holds for an address (gunzipped), read from disk whatever its age; none when the entry
// or its sidecar is missing. Any thread but the GUI thread: it reads a whole file.
std::optional<QByteArray> readStoredReply(const QString& address);

}  // namespace korvid
