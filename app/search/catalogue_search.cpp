/*
 * Searches the catalogue of the enabled sources for items whose text holds every search word, with
 * one coroutine each for live channels, movies and series. Each chooses its sources and category
 * ids and hands walkLists a text function and a visitor. The visitor appends to the same row list
 * that walkLists measures against the limit, so the two must share it. Lowercase texts come from
 * the window's caches and are checked against the item before a match counts. The scan pauses
 * regularly, and after a pause it may find the catalogue changed or the screen closed.
 */
#include "app/search/catalogue_search.h"

#include "app/foundation/globals.h"
#include "app/search/search_window_caches.h"

#include "glaze/clock.h"

#include <limits>

namespace korvid::search {

namespace {

// Lets a long scan give the event loop a turn: after 16 ms of work it waits 1 ms on the window's clock.
class WorkPacer {
public:
    static constexpr std::int64_t kWorkSliceUs = 16'000;
    static constexpr int kPauseMs = 1;

    WorkPacer(const glaze::Clock& clock, glaze::Lifetime::Watch lifetime)
        : _clock(clock), _lifetime(std::move(lifetime)), _sliceStartUs(clock.monotonicUs())
    {
    }

    // Strictly more than the slice: at 16000 microseconds the scan still goes on, at 16001 it
    // pauses.
    bool due() const { return _clock.monotonicUs() - _sliceStartUs > kWorkSliceUs; }
    // False when the screen closed meanwhile: the scan then stops without touching anything.
    QCoro::Task<bool> pause()
    {
        co_await _clock.sleep(kPauseMs);
        // The new slice starts after the wait, so the pause itself is not counted as work.
        _sliceStartUs = _clock.monotonicUs();
        co_return !_lifetime.ended();
    }

private:
    const glaze::Clock& _clock;
    glaze::Lifetime::Watch _lifetime;
    std::int64_t _sliceStartUs;
};

template <typename T>
using SourceLists = OrderedMap<QString, CategoryMap<std::vector<T>>>;

// The registry's enabled sources among `names`, in the order given.
std::vector<QString> enabledSources(const Globals& globals, const std::vector<QString>& names)
{
    // A name the registry does not know is dropped, just like a disabled source.
    std::vector<QString> out;
    for (const QString& name : names) {
        const Provider* provider = globals.pds.find(name);
        if (provider && provider->details.enabled)
            out.push_back(name);
    }
    return out;
}

// Walks the lists of `lists` for the given sources and, per source, the category ids `categoryIdsOf` gives, in
// order; calls visit(source, categoryId, item, nameMatches) per item whose text holds every word, or, with
// everyItem, per item. Lists are looked up again after every pause, since the catalogue may change while the scan
// waits. Completes with false when it stopped early.
template <typename T, typename TextOf, typename CategoryIds, typename Visit>
QCoro::Task<bool> walkLists(const SourceLists<T>& lists, std::vector<QString> sources, CategoryIds categoryIdsOf,
                            QChar kind, TextOf textOf, CatalogueScan& scan, std::vector<XChannelSearch>& rows,
                            QString kindName, bool everyItem, Visit visit)
{
    WorkPacer pacer(scan.globals->clock(), scan.lifetime);
    for (const QString& source : sources) {
        // The ids are a copy taken once per source. A category removed during a pause is then
        // simply not found, and one added meanwhile is not visited until the next search.
        const std::vector<QString> categoryIds = categoryIdsOf(source);
        for (const QString& categoryId : categoryIds) {
            const std::vector<T>* items = nullptr;
            LoweredTexts* lowered = nullptr;
            // Sets both pointers together, so that an index into the lowered texts means the same
            // item in the list. Both are null when the source or the category is gone, which ends
            // the loop for that category.
            const auto lookUp = [&] {
                const CategoryMap<std::vector<T>>* categories = lists.find(source);
                items = categories ? categories->find(categoryId) : nullptr;
                lowered = items ? &scan.caches->loweredTexts(kind, source, categoryId, *items, textOf) : nullptr;
            };
            lookUp();
            for (qsizetype i = 0; items && i < lowered->size(); ++i) {
                // Tested per step of the loop, before the item is touched: no item reference is
                // held across the wait.
                if (pacer.due()) {
                    if (!co_await pacer.pause())
                        co_return false;
                    lookUp();
                    // The position is kept over a pause. If the list is now gone or shorter than
                    // that, only this category ends and the walk goes on with the next one.
                    if (!items || i >= lowered->size())
                        break;
                }
                // Checked before the next item is looked at. A false result therefore means that
                // items were left unread, not that more matches exist; if the last item of all
                // brings the final row, the walk still completes with true.
                if (rows.size() >= CatalogueScan::kRowLimit) {
                    scan.globals->logger().logD(
                        QStringLiteral("[Search] Reached 100 %1 results limit, stopping search").arg(kindName));
                    co_return false;
                }
                // Only matches are visited: the items between them are passed over in one search of the list.
                if (!everyItem) {
                    // Jumps to the next match at or after i. With matches at 4 and 9, the loop
                    // visits 4, goes on from 5, visits 9, and then gets an index past the end and
                    // leaves the list.
                    i = lowered->nextHoldingAll(i, scan.words);
                    if (i >= lowered->size())
                        break;
                }
                const T& item = (*items)[static_cast<std::size_t>(i)];
                // Without everyItem the jump above has already found a match, so only the
                // every-item walk has to test here.
                bool matches = !everyItem || lowered->holdsAll(i, scan.words);
                if (matches) {
                    // A list changed in place since it was lowered: trust this item's own text, and lower the
                    // list again at its next scan.
                    const QString fresh = textOf(item).toLower();
                    if (fresh != lowered->text(i)) {
                        matches = containsAllWords(fresh, scan.words);
                        scan.caches->forgetLoweredTexts(*lowered);
                    }
                }
                // With everyItem the visitor also gets the items that do not match, with the flag
                // telling them apart.
                if (matches || everyItem)
                    visit(source, categoryId, item, matches);
            }
        }
    }
    co_return true;
}

bool sourceHasLiveCategories(const Globals& globals, const QString& source)
{
    return globals.p.cats.contains(source);
}

}  // namespace

QString movieSearchText(const XStream& movie)
{
    return movie.name;
}

// The spaces keep the end of one field and the start of the next from forming a word together. The
// words may lie in different fields: one in the genre and another in the cast is a match.
QString seriesSearchText(const XSeriesInfo& series, bool detailed)
{
    if (!detailed)
        return series.name;
    return series.name + u' ' + series.genre + u' ' + series.cast + u' ' + series.plot;
}

// Gives at most one row per channel. A matching name wins and brings the programme now on air;
// otherwise, when the guide is searched too, the first programme with a matching title makes the
// row. No row means the channel has neither.
std::optional<XChannelSearch> liveRowFor(const XChannel& channel, bool nameMatches, const QString& source,
                                         const QString& categoryId, const CatalogueScan& scan, qint64 now)
{
    XChannelSearch row;
    row.providerName = source;
    row.category = categoryId;
    row.channel = channel;
    if (nameMatches) {
        row.kind = SearchRowKind::channel;
        row.program = scan.guide->currentProgram(channel.epgChannelId);
        return row;
    }
    if (!scan.searchFutureEpg)
        return std::nullopt;
    // A programme on air counts: its end is not before now.
    for (EpgProg& programme :
         scan.guide->sortedPrograms(channel.epgChannelId, now - 1, std::numeric_limits<qint64>::max())) {
        // A programme that ends exactly now still counts. The title is lowered here because the
        // words are compared with lowercase text.
        if (programme.end < now || !containsAllWords(programme.title.toLower(), scan.words))
            continue;
        row.kind = SearchRowKind::programme;
        // The programme is moved out of the loop's element, which is not used again since the
        // function returns.
        row.program = std::move(programme);
        return row;
    }
    return std::nullopt;
}

// The scan is taken by value, so it lives in this coroutine through all pauses; walkLists and the
// lambdas refer to it there.
QCoro::Task<SourceRows> searchLiveTv(CatalogueScan scan)
{
    const Globals& globals = *scan.globals;
    // Read once, in seconds, so that a long scan judges its programmes against the same moment.
    const qint64 now = globals.clock().nowMs() / 1000;
    std::vector<QString> sources = enabledSources(globals, globals.pds.keys());
    // Sources without live categories go before the walk, which also keeps them out of the
    // provider count in the log line.
    std::erase_if(sources, [&](const QString& source) { return !sourceHasLiveCategories(globals, source); });
    const auto categoryIds = [&globals](const QString& source) {
        const CategoryMap<XCategory>* categories = globals.p.cats.find(source);
        return categories ? categories->keys() : std::vector<QString>{};
    };
    SourceRows out;
    // A channel whose name does not match may still give a row for a programme of the guide.
    const bool complete = co_await walkLists(
        globals.p.chans, sources, categoryIds, u'c', [](const XChannel& channel) { return channel.name; }, scan,
        out.rows, QStringLiteral("Live TV"), scan.searchFutureEpg,
        [&](const QString& source, const QString& categoryId, const XChannel& channel, bool nameMatches) {
            if (auto row = liveRowFor(channel, nameMatches, source, categoryId, scan, now))
                out.rows.push_back(std::move(*row));
        });
    // Also true when the walk stopped because the screen closed, not only at the row limit.
    out.limited = !complete;
    globals.logger().logD(
        QStringLiteral("[Search] Live TV search complete: %1 results from %2 providers (Future EPG: %3)")
            .arg(out.rows.size())
            .arg(sources.size())
            .arg(scan.searchFutureEpg ? QStringLiteral("true") : QStringLiteral("false")));
    co_return out;
}

QCoro::Task<SourceRows> searchMovies(CatalogueScan scan)
{
    const Globals& globals = *scan.globals;
    const auto categoryIds = [&globals](const QString& source) {
        const CategoryMap<std::vector<XStream>>* categories = globals.p.vodStreams.find(source);
        return categories ? categories->keys() : std::vector<QString>{};
    };
    SourceRows out;
    // Sources come from the movie lists here, not from the registry's keys, so their order is that
    // of the catalogue.
    const bool complete =
        co_await walkLists(globals.p.vodStreams, enabledSources(globals, globals.p.vodStreams.keys()), categoryIds,
                           u'm', movieSearchText, scan, out.rows, QStringLiteral("Movies"), false,
                           [&](const QString& source, const QString&, const XStream& movie, bool matches) {
                               if (!matches)
                                   return;
                               XChannelSearch row;
                               row.kind = SearchRowKind::movie;
                               row.providerName = source;
                               row.stream = movie;
                               out.rows.push_back(std::move(row));
                           });
    out.limited = !complete;
    globals.logger().logD(QStringLiteral("[Search] Movies search complete: %1 results").arg(out.rows.size()));
    co_return out;
}

QCoro::Task<SourceRows> searchSeries(CatalogueScan scan)
{
    const Globals& globals = *scan.globals;
    const bool detailed = scan.detailedSearch;
    const auto categoryIds = [&globals](const QString& source) {
        const CategoryMap<std::vector<XSeriesInfo>>* categories = globals.p.seriesStreams.find(source);
        return categories ? categories->keys() : std::vector<QString>{};
    };
    SourceRows out;
    // Detailed and plain searches use different cache letters because their texts differ: under
    // one letter, a detailed search could be given texts that hold only names and miss a match in
    // the plot.
    const bool complete = co_await walkLists(
        globals.p.seriesStreams, enabledSources(globals, globals.p.seriesStreams.keys()), categoryIds,
        detailed ? u'd' : u's', [detailed](const XSeriesInfo& series) { return seriesSearchText(series, detailed); },
        scan, out.rows, QStringLiteral("Series"), false,
        [&](const QString& source, const QString&, const XSeriesInfo& series, bool matches) {
            if (!matches)
                return;
            XChannelSearch row;
            row.kind = SearchRowKind::series;
            row.providerName = source;
            row.seriesInfo = series;
            out.rows.push_back(std::move(row));
        });
    out.limited = !complete;
    globals.logger().logD(QStringLiteral("[Search] Series search complete: %1 results (Detailed: %2)")
                              .arg(out.rows.size())
                              .arg(detailed ? QStringLiteral("true") : QStringLiteral("false")));
    co_return out;
}

}  // namespace korvid::search
