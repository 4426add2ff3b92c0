#include "app/catalogue/catalogue_merge.h"

#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/epg_updates.h"
#include "app/foundation/globals.h"

#include <QSet>
#include <QThreadPool>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace korvid {

namespace {

// Frees a large container on a pool thread: destroying a replaced catalogue part item by item would hold the
// GUI thread.
template <typename T>
void releaseOffThread(T&& container)
{
    auto holder = std::make_shared<T>(std::move(container));
    QThreadPool::globalInstance()->start([holder]() mutable { holder.reset(); });
}

// Items a slice of list appends handles, stored identities read included: each costs a hash insert and, when
// appended, a move into memory the list may first have to grow into, so a slice stays a few milliseconds long.
constexpr qsizetype kListItemsPerSlice = 5'000;

qint64 idOf(const XChannel& channel)
{
    return channel.streamId;
}
QString idOf(const XStream& movie)
{
    return movie.streamId;
}
QString idOf(const XSeriesInfo& series)
{
    return series.seriesId;
}
QString idOf(const EpgProg& programme)
{
    return QStringLiteral("%1_%2_%3").arg(programme.start).arg(programme.end).arg(programme.title);
}

template <typename T>
using IdOf = decltype(idOf(std::declval<const T&>()));

// Appends the incoming items whose identity is not yet in `stored`; two new items with one identity are both
// added. Runs without a pause, so interleaved merges never add one item twice. With `memo`, the stored identities
// are the memo's unless the list changed since it was kept, and the memo is brought up to date. Gives the work done
// in items: the incoming ones, the stored ones whose identities had to be read and the ones added to the memo.
template <typename T>
qsizetype appendNew(std::vector<T>& stored, std::vector<T>& incoming, KnownIdentities<IdOf<T>>* memo = nullptr)
{
    KnownIdentities<IdOf<T>> local;
    KnownIdentities<IdOf<T>>& known = memo ? *memo : local;
    auto work = static_cast<qsizetype>(incoming.size());
    if (stored.empty()) {
        // Every item is new: the list is taken whole instead of item by item into fresh memory. A memo learns its
        // identities when a later merge needs them.
        stored = std::move(incoming);
        known = {};
        return work;
    }
    if (known.data != stored.data() || known.size != stored.size()) {
        known.ids.clear();
        known.ids.reserve(static_cast<qsizetype>(stored.size()));
        for (const T& item : stored)
            known.ids.insert(idOf(item));
        work += static_cast<qsizetype>(stored.size());
    }
    const std::size_t before = stored.size();
    for (T& item : incoming)
        if (!known.ids.contains(idOf(item)))
            stored.push_back(std::move(item));
    if (memo) {
        for (std::size_t i = before; i < stored.size(); ++i)
            known.ids.insert(idOf(stored[i]));
        known.data = stored.data();
        known.size = stored.size();
        work += static_cast<qsizetype>(stored.size() - before);
    }
    return work;
}

auto& memoTable(IdentityMemo& memo, const XChannel*)
{
    return memo.channels;
}
auto& memoTable(IdentityMemo& memo, const XStream*)
{
    return memo.movies;
}
auto& memoTable(IdentityMemo& memo, const XSeriesInfo*)
{
    return memo.series;
}

bool wanted(const QString& source, const std::optional<QString>& only)
{
    return !only || *only == source;
}

class Merge {
public:
    Merge(MergeTarget target, MergeMode mode, std::optional<QString> only, StreamedPart* run)
        : _t(std::move(target)), _mode(mode), _only(std::move(only)), _run(run), _p(_t.globals.p)
    {
    }

    QCoro::Task<> run(DecodedCatalogue& decoded);

private:
    bool replaces(const DecodedCatalogue& decoded, const QString& source, CataloguePart part, bool empty) const
    {
        if (_mode == MergeMode::identity || (_mode == MergeMode::cachedStart && empty))
            return false;
        return carries(decoded, source, part);
    }
    static bool carries(const DecodedCatalogue& decoded, const QString& source, CataloguePart part)
    {
        const unsigned* parts = decoded.parts.find(source);
        return parts && (*parts & part);
    }
    // A handed-over part replaces the window's whole: the sources it does not carry go.
    template <typename Table>
    void dropSourcesNotHandedOver(Table& stored, const Table& incoming, const DecodedCatalogue& decoded,
                                  CataloguePart part) const
    {
        if (_mode != MergeMode::handOver)
            return;
        const bool carried = std::any_of(incoming.begin(), incoming.end(),
                                         [&](const auto& entry) { return carries(decoded, entry.first, part); });
        if (!carried)
            return;
        for (const QString& source : stored.keys()) {
            if (incoming.contains(source))
                continue;
            releaseOffThread(std::move(*stored.find(source)));
            stored.remove(source);
        }
    }
    // A source deleted while its load was on its way (or while this merge paused) gets none of its lists back. A
    // hand-over brings its registry in a chunk of its own.
    bool registered(const QString& source) const
    {
        return _mode == MergeMode::handOver || _t.globals.pds.contains(source);
    }
    void announce(ThrottledNotifier& notifier) const
    {
        if (_mode != MergeMode::handOver)
            notifier.notify();
    }
    // A source's part that gives way: kept in the streamed run's `kept` table when there is one, else released.
    template <typename Part>
    void giveWay(Part& replaced, const QString& source, CataloguePart part, OrderedMap<QString, Part>* kept) const
    {
        if (!_run) {
            releaseOffThread(std::move(replaced));
            return;
        }
        (*kept)[source] = std::move(replaced);
        _run->replaced.parts[source] |= part;
    }
    // Categories by id: a known id is replaced, a new one added.
    QCoro::Task<> categories(OrderedMap<QString, CategoryTable>& stored, OrderedMap<QString, CategoryTable>& incoming,
                             const DecodedCatalogue& decoded, CataloguePart part, bool cacheNames,
                             OrderedMap<QString, CategoryTable>* kept);
    template <typename T>
    QCoro::Task<> lists(OrderedMap<QString, CategoryLists<T>>& stored, OrderedMap<QString, CategoryLists<T>>& incoming,
                        const DecodedCatalogue& decoded, CataloguePart part, bool announceChannels,
                        OrderedMap<QString, CategoryLists<T>>* kept);

    // The streamed run's table of what gave way in one part, or none.
    template <typename Part>
    OrderedMap<QString, Part>* kept(OrderedMap<QString, Part> DecodedCatalogue::*table) const
    {
        return _run ? &(_run->replaced.*table) : nullptr;
    }

    MergeTarget _t;
    MergeMode _mode;
    std::optional<QString> _only;
    StreamedPart* _run;
    ProviderData& _p;
};

QCoro::Task<> Merge::categories(OrderedMap<QString, CategoryTable>& stored,
                                OrderedMap<QString, CategoryTable>& incoming, const DecodedCatalogue& decoded,
                                CataloguePart part, bool cacheNames, OrderedMap<QString, CategoryTable>* kept)
{
    dropSourcesNotHandedOver(stored, incoming, decoded, part);
    for (auto& [source, cats] : incoming) {
        if (!wanted(source, _only) || !registered(source))
            continue;
        const bool live = part == kPartCats;
        const CategoryKind kind = live                      ? CategoryKind::live
                                  : part == kPartSeriesCats ? CategoryKind::series
                                                            : CategoryKind::movie;
        if (live && cats.empty())
            _t.globals.logger().logW(
                QStringLiteral("⚠️ WARNING: Merged 0 categories for %1 into globals.p.cats").arg(source));
        stored[source];
        const bool replace = replaces(decoded, source, part, cats.empty());
        MergeSlicer slicer(_t.owner, 100);
        // The decoded table is this merge's own; the stored one is looked up again after every pause, since another
        // merge may add sources (and move the table) meanwhile.
        for (auto& [id, category] : cats) {
            if (cacheNames) {
                const QString name = _t.globals.categoryName(category, kind);
                if (!name.isEmpty())
                    _t.globals.cacheCategoryName(id, name, source, kind);
            }
            if (!replace)
                stored[source].insertOrAssign(id, std::move(category));
            auto pause = slicer.afterEntry();
            co_await std::move(pause);
            if (!registered(source))
                break;
        }
        if (!registered(source)) {
            stored.remove(source);
            continue;
        }
        if (replace) {
            giveWay(stored[source], source, part, kept);
            stored[source] = std::move(cats);
        }
        if (live)
            announce(_t.updates.categoryNotifier(source));
    }
}

template <typename T>
QCoro::Task<> Merge::lists(OrderedMap<QString, CategoryLists<T>>& stored,
                           OrderedMap<QString, CategoryLists<T>>& incoming, const DecodedCatalogue& decoded,
                           CataloguePart part, bool announceChannels, OrderedMap<QString, CategoryLists<T>>* kept)
{
    dropSourcesNotHandedOver(stored, incoming, decoded, part);
    for (auto& [source, byCategory] : incoming) {
        if (!wanted(source, _only) || !registered(source))
            continue;
        if (replaces(decoded, source, part, byCategory.empty())) {
            CategoryLists<T>& target = stored[source];
            giveWay(target, source, part, kept);
            target = std::move(byCategory);
        } else {
            stored[source];
            MergeSlicer slicer(_t.owner, 100, kListItemsPerSlice);
            for (auto& [id, items] : byCategory) {
                std::vector<T>& list = stored[source][id];
                // Reading the stored items' identities is work too: a list that grows chunk by chunk would
                // otherwise make each later slice longer.
                KnownIdentities<IdOf<T>>* known =
                    _run ? &memoTable(_run->identities, static_cast<const T*>(nullptr))[source][id] : nullptr;
                auto pause = slicer.afterEntry(appendNew(list, items, known));
                co_await std::move(pause);
                if (!registered(source))
                    break;
            }
        }
        if (!registered(source)) {
            stored.remove(source);
            continue;
        }
        if (announceChannels)
            announce(_t.updates.channelNotifier(source));
    }
}

QCoro::Task<> Merge::run(DecodedCatalogue& decoded)
{
    // Named tasks only: GCC 12 may destroy a temporary of a co_await expression twice.
    auto liveCats = categories(_p.cats, decoded.cats, decoded, kPartCats, false, kept(&DecodedCatalogue::cats));
    co_await std::move(liveCats);
    auto liveChans = lists(_p.chans, decoded.chans, decoded, kPartChans, true, kept(&DecodedCatalogue::chans));
    co_await std::move(liveChans);

    if (decoded.epgProgs) {
        MergeSlicer slicer(_t.owner, 200);
        for (auto& [id, programmes] : *decoded.epgProgs) {
            std::vector<EpgProg>& list = _p.epgProgs[id];
            auto pause = slicer.afterEntry(appendNew(list, programmes));
            co_await std::move(pause);
        }
        if (!decoded.epgProgs->empty())
            _t.updates.epg().throttledEpgNotifier().notify();
    }
    if (decoded.epgChans) {
        MergeSlicer slicer(_t.owner, 200);
        for (auto& [id, channel] : *decoded.epgChans) {
            _p.epgChans.insertOrAssign(id, std::move(channel));
            auto pause = slicer.afterEntry();
            co_await std::move(pause);
        }
        if (!decoded.epgChans->empty())
            _t.updates.epg().throttledEpgNotifier().notify();
    }

    auto vodCatsMerge =
        categories(_p.vodCats, decoded.vodCats, decoded, kPartVodCats, true, kept(&DecodedCatalogue::vodCats));
    co_await std::move(vodCatsMerge);
    auto seriesCatsMerge = categories(_p.seriesCats, decoded.seriesCats, decoded, kPartSeriesCats, true,
                                      kept(&DecodedCatalogue::seriesCats));
    co_await std::move(seriesCatsMerge);
    auto moviesMerge =
        lists(_p.vodStreams, decoded.vodStreams, decoded, kPartVodStreams, false, kept(&DecodedCatalogue::vodStreams));
    co_await std::move(moviesMerge);
    auto seriesMerge = lists(_p.seriesStreams, decoded.seriesStreams, decoded, kPartSeriesStreams, false,
                             kept(&DecodedCatalogue::seriesStreams));
    co_await std::move(seriesMerge);

    QStringList vodSources;
    auto collect = [&vodSources](const auto& table) {
        for (const auto& entry : table)
            if (!vodSources.contains(entry.first))
                vodSources << entry.first;
    };
    collect(decoded.vodCats);
    collect(decoded.vodStreams);
    collect(decoded.seriesCats);
    collect(decoded.seriesStreams);
    for (const QString& source : vodSources) {
        if (!wanted(source, _only))
            continue;
        const CategoryTable* vodCats = _p.vodCats.find(source);
        const CategoryLists<XStream>* movies = _p.vodStreams.find(source);
        const CategoryTable* seriesCats = _p.seriesCats.find(source);
        const CategoryLists<XSeriesInfo>* series = _p.seriesStreams.find(source);
        _t.globals.logger().logI(QStringLiteral("VOD Merge Summary [%1]: vodCats=%2, vodStreams=%3, seriesCats=%4, "
                                                "seriesStreams=%5")
                                     .arg(source)
                                     .arg(vodCats ? vodCats->size() : 0)
                                     .arg(movies ? countItems(*movies) : 0)
                                     .arg(seriesCats ? seriesCats->size() : 0)
                                     .arg(series ? countItems(*series) : 0));
        announce(_t.updates.vodNotifier(source));
    }
    if (_mode != MergeMode::handOver)
        _t.updates.flushAllThrottledNotifiers();
}

}  // namespace

QCoro::Task<> MergeSlicer::afterEntry(qsizetype items)
{
    ++_entries;
    _items += items;
    if (_entries % _batchSize != 0 && _items < _itemBudget)
        co_return;
    _items = 0;
    ++_yields;
    auto yield = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(yield);
    if (_owner.isNull())
        throw WindowClosed();
}

void releaseStreamedPart(std::shared_ptr<StreamedPart> part)
{
    QThreadPool::globalInstance()->start([part = std::move(part)]() mutable { part.reset(); });
}

QCoro::Task<> mergeProcessedDataIntoGlobals(MergeTarget target, DecodedCatalogue decoded, MergeMode mode,
                                            std::optional<QString> specificProviderName, StreamedPart* run)
{
    Merge merge(std::move(target), mode, std::move(specificProviderName), run);
    auto running = merge.run(decoded);
    co_await std::move(running);
    releaseOffThread(std::move(decoded));  // what was not taken (duplicates, other sources)
}

}  // namespace korvid
