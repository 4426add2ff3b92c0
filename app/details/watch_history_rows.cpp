/*
 * Turns the watch history into rows of cards and finds each movie or series in the catalogue.
 * Channels, movies and episodes are sorted and folded first; the rows then say which sources'
 * titles need copying. The copied titles are indexed and searched away from the live catalogue,
 * which yields spots rather than items. A spot is exchanged for the real item only after its name
 * and id are checked against the catalogue as it then stands. The order is therefore rows, title
 * copy, search, spots, items, and one function choosing a series' sources serves both the copy and
 * the search.
 */
#include "app/details/watch_history_rows.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace korvid::details {

namespace {

constexpr qint64 kNoBarUpToMs = 30'000;
constexpr double kMovieFullMs = 5'400'000;
constexpr double kEpisodeFullMs = 2'700'000;

// Stable, so items with equal timestamps keep the order they came in. Pointers are dereferenced
// unchecked and must not be null.
template <typename T>
void newestFirst(std::vector<std::shared_ptr<T>>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->lastWatchedTimestamp > b->lastWatchedTimestamp; });
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The sources an episode's series is looked for under, in order.
QStringList seriesSources(const EpisodeWatchHistoryItem& item)
{
    // The entry's own provider name comes first even when blank, so an entry with none tries four
    // sources, and one with a provider of its own tries just that.
    QStringList candidates{item.providerName};
    if (blank(item.providerName) || item.providerName == u"default")
        candidates << QStringLiteral("tv") << QStringLiteral("series") << QStringLiteral("vod");
    return candidates;
}

// Appends up to count titles from position item onwards, advances item, and tells whether the
// category has more. With 5 titles and a count of 2, the runs copy 2, 2 and 1, and the third
// returns false. A category that has vanished or shrunk below item also returns false, which ends
// it.
template <typename T, typename IdOf>
bool copyTitles(const OrderedMap<QString, CategoryMap<std::vector<T>>>& catalogue, const QString& source,
                const QString& categoryId, std::size_t& item, std::size_t count, CatalogueTitles::List& list, IdOf idOf)
{
    const CategoryMap<std::vector<T>>* categories = catalogue.find(source);
    const std::vector<T>* items = categories ? categories->find(categoryId) : nullptr;
    if (!items || item >= items->size())
        return false;
    // The count is limited by what remains before it is added, so the largest std::size_t cannot
    // overflow the sum.
    const std::size_t end = item + std::min(count, items->size() - item);
    list.titles.reserve(items->size());
    for (; item < end; ++item)
        list.titles.push_back({(*items)[item].name, idOf((*items)[item])});
    return item < items->size();
}

// The pointer refers into the catalogue itself, so it holds only while the catalogue is unchanged;
// callers copy the item at once.
template <typename T>
const T* itemAt(const OrderedMap<QString, CategoryMap<std::vector<T>>>& lists, const CatalogueSpot& spot)
{
    const CategoryMap<std::vector<T>>* categories = lists.find(spot.providerName);
    const std::vector<T>* items = categories ? categories->find(spot.categoryId) : nullptr;
    if (!items || spot.index >= items->size())
        return nullptr;
    return &(*items)[spot.index];
}

}  // namespace

QString cleanSeriesTitle(const QString& title)
{
    // For "  Dark  Matter - " the trim leaves "Dark  Matter -", the dash goes together with the
    // blanks before it, and the last step gives "Dark Matter".
    QString clean = title.trimmed();
    clean.replace(QRegularExpression(QStringLiteral("\\s*-\\s*$")), QString());
    clean.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return clean;
}

QString seriesGroupKey(const EpisodeWatchHistoryItem& item)
{
    // A blank provider and "default" give the same key, so their episodes share a card. Case
    // counts: "Dark" and "dark" stay apart.
    return cleanSeriesTitle(item.seriesTitle) + u'_' +
           (blank(item.providerName) ? QStringLiteral("default") : item.providerName);
}

HistoryRows historyRows(const std::vector<XChannelHistory>& channelHistory,
                        const std::vector<WatchHistoryItemPtr>& items)
{
    HistoryRows rows;
    // No timestamp is consulted here: the reversal gives newest first because the list is taken to
    // run from oldest to newest.
    rows.channels.assign(channelHistory.rbegin(), channelHistory.rend());
    QHash<QString, std::vector<std::shared_ptr<EpisodeWatchHistoryItem>>> groups;
    // Keys in order of first appearance. QHash iterates in no dependable order, so walking it
    // instead could shuffle series whose timestamps are equal.
    std::vector<QString> order;
    for (const WatchHistoryItemPtr& item : items) {
        // The casts sort items by kind; a null pointer or an item of another kind fails both and
        // is left out.
        if (auto movie = std::dynamic_pointer_cast<MovieWatchHistoryItem>(item)) {
            rows.movies.push_back(std::move(movie));
        } else if (auto episode = std::dynamic_pointer_cast<EpisodeWatchHistoryItem>(item)) {
            const QString key = seriesGroupKey(*episode);
            if (!groups.contains(key))
                order.push_back(key);
            groups[key].push_back(std::move(episode));
        }
    }
    newestFirst(rows.movies);
    for (const QString& key : order) {
        auto& group = groups[key];
        newestFirst(group);
        // A group is created together with its first episode, so front() exists, and after the
        // sort it is the latest one.
        rows.series.push_back(group.front());
    }
    newestFirst(rows.series);
    return rows;
}

TitleCopy::TitleCopy(const HistoryRows& rows)
{
    // Lists a pair of kind and source once. A repeated part would skip the start block in
    // copyMore, since its source is already in the titles, and would run on with the category ids
    // left by the part before it.
    const auto add = [this](bool series, const QString& source) {
        const bool listed = std::any_of(_parts.begin(), _parts.end(), [&](const Part& part) {
            return part.series == series && part.source == source;
        });
        if (!listed)
            _parts.push_back({series, source});
    };
    for (const auto& movie : rows.movies)
        add(false, movie->providerName);
    for (const auto& episode : rows.series)
        for (const QString& source : seriesSources(*episode))
            add(true, source);
}

// The cursor is _part, _category and _item, kept between calls. A call works within one category,
// so it may copy fewer than count titles, and true means only that the caller should call again.
// The count must be above 0, or the cursor would not advance.
bool TitleCopy::copyMore(const ProviderData& catalogue, std::size_t count)
{
    while (_part < _parts.size()) {
        const Part& part = _parts[_part];
        QHash<QString, std::vector<CatalogueTitles::List>>& titles = part.series ? _titles.series : _titles.movies;
        if (_category == 0 && _item == 0 && !titles.contains(part.source)) {
            const bool held = part.series ? catalogue.seriesStreams.contains(part.source)
                                          : catalogue.vodStreams.contains(part.source);
            // A source the catalogue lacks gets no entry in the titles, which is how the search
            // later knows to pass over it.
            if (!held) {
                ++_part;
                continue;
            }
            // The ids are copied so that the cursor keeps its meaning if categories come or go
            // during a pause: a removed one ends at once, an added one is not visited.
            _categoryIds = part.series ? catalogue.seriesStreams.find(part.source)->keys()
                                       : catalogue.vodStreams.find(part.source)->keys();
            titles.insert(part.source, {});
        }
        std::vector<CatalogueTitles::List>& lists = titles[part.source];
        if (_category >= _categoryIds.size()) {
            ++_part;
            _category = 0;
            _item = 0;
            continue;
        }
        const QString& categoryId = _categoryIds[_category];
        // A list is opened at the category's first run; later runs append to the same one through
        // lists.back().
        if (_item == 0)
            lists.push_back({categoryId, {}});
        const bool more = part.series ? copyTitles(catalogue.seriesStreams, part.source, categoryId, _item, count,
                                                   lists.back(), [](const XSeriesInfo& s) { return s.seriesId; })
                                      : copyTitles(catalogue.vodStreams, part.source, categoryId, _item, count,
                                                   lists.back(), [](const XStream& s) { return s.streamId; });
        if (!more) {
            ++_category;
            _item = 0;
        }
        return true;
    }
    return false;
}

CatalogueTitles catalogueTitles(const ProviderData& catalogue, const HistoryRows& rows)
{
    TitleCopy copy(rows);
    // With no limit on the count, a call finishes a whole category.
    while (copy.copyMore(catalogue, std::numeric_limits<std::size_t>::max())) {
    }
    return copy.take();
}

CatalogueIndex::CatalogueIndex(CatalogueTitles titles) : _titles(std::move(titles)) {}

// Copies the texts out, so the spot stays usable after the index is gone.
CatalogueSpot CatalogueIndex::Index::spot(qsizetype entry) const
{
    const Entry& at = entries[static_cast<std::size_t>(entry)];
    const CatalogueTitles::List& list = (*lists)[at.list];
    const CatalogueTitles::Title& title = list.titles[at.item];
    return {source, list.categoryId, at.item, title.name, title.id};
}

CatalogueIndex::Index& CatalogueIndex::index(const QString& providerName, bool series)
{
    // Creates the entry on first use. The returned reference lasts until another source of the
    // same kind is indexed, since that insertion may move the hash's values.
    Index& index = (series ? _series : _movies)[providerName];
    if (index.built)
        return index;
    index.built = true;
    index.source = providerName;
    const QHash<QString, std::vector<CatalogueTitles::List>>& sources = series ? _titles.series : _titles.movies;
    const auto lists = sources.constFind(providerName);
    if (lists == sources.constEnd())
        return index;
    // Points into _titles, which must stay unchanged after construction for the pointer to remain
    // valid.
    index.lists = &*lists;
    std::size_t count = 0;
    for (const CatalogueTitles::List& list : *lists)
        count += list.titles.size();
    index.entries.reserve(count);
    index.byName.reserve(static_cast<qsizetype>(count));
    // Series are searched by title alone, so ids are indexed just for movies.
    if (!series)
        index.byId.reserve(static_cast<qsizetype>(count));
    for (std::size_t l = 0; l < lists->size(); ++l) {
        const std::vector<CatalogueTitles::Title>& titles = (*lists)[l].titles;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // The entry's position is taken before the push, and the name goes into byName before
            // it is moved into the entry.
            const auto at = static_cast<qsizetype>(index.entries.size());
            QString name = titles[i].name.toLower();
            // The first item of a name or id is kept.
            if (!index.byName.contains(name))
                index.byName.insert(name, at);
            if (!series && !index.byId.contains(titles[i].id))
                index.byId.insert(titles[i].id, at);
            index.entries.push_back({std::move(name), static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(i)});
        }
    }
    return index;
}

std::optional<CatalogueSpot> CatalogueIndex::findMovie(const MovieWatchHistoryItem& item)
{
    if (!_titles.movies.contains(item.providerName))
        return std::nullopt;
    const Index& titles = index(item.providerName, false);
    const QString title = item.title.toLower();
    qsizetype found = -1;
    // Catalogue ids are texts, so a movieId of 42 is looked up as "42".
    if (item.movieId)
        found = titles.byId.value(QString::number(*item.movieId), -1);
    if (found < 0)
        found = titles.byName.value(title, -1);
    if (found < 0) {
        const auto partial = std::find_if(titles.entries.begin(), titles.entries.end(),
                                          [&title](const Entry& entry) { return entry.name.contains(title); });
        if (partial != titles.entries.end())
            found = partial - titles.entries.begin();
    }
    if (found < 0)
        return std::nullopt;
    return titles.spot(found);
}

std::optional<CatalogueSpot> CatalogueIndex::findSeries(const EpisodeWatchHistoryItem& item)
{
    const QString clean = cleanSeriesTitle(item.seriesTitle).toLower();
    const QString stored = item.seriesTitle.toLower();
    // A source is tried in full before the next, so a partial match in an earlier source wins over
    // an exact one in a later source.
    for (const QString& candidate : seriesSources(item)) {
        if (!_titles.series.contains(candidate))
            continue;
        const Index& titles = index(candidate, true);
        for (const QString& name : {clean, stored})
            if (const qsizetype found = titles.byName.value(name, -1); found >= 0)
                return titles.spot(found);
        const auto partial = std::find_if(titles.entries.begin(), titles.entries.end(),
                                          [&clean](const Entry& entry) { return entry.name.contains(clean); });
        if (partial != titles.entries.end())
            return titles.spot(partial - titles.entries.begin());
    }
    return std::nullopt;
}

HistoryQueries historyQueries(const HistoryRows& rows)
{
    HistoryQueries queries;
    for (const auto& movie : rows.movies)
        queries.movies.push_back(*movie);
    for (const auto& episode : rows.series)
        queries.series.push_back(*episode);
    return queries;
}

HistorySpots findHistorySpots(CatalogueTitles titles, const HistoryQueries& queries)
{
    // One index serves all queries, so a source shared by many rows is indexed once.
    CatalogueIndex index(std::move(titles));
    HistorySpots spots;
    // A miss is stored as an empty optional, which keeps spot i matched to row i.
    for (const MovieWatchHistoryItem& movie : queries.movies)
        spots.movies.push_back(index.findMovie(movie));
    for (const EpisodeWatchHistoryItem& episode : queries.series)
        spots.series.push_back(index.findSeries(episode));
    return spots;
}

std::optional<XStream> movieAt(const ProviderData& catalogue, const CatalogueSpot& spot)
{
    const XStream* movie = itemAt(catalogue.vodStreams, spot);
    // The place may hold another item by now. An item that has moved is not searched for; the
    // result is then empty.
    if (!movie || movie->name != spot.name || movie->streamId != spot.id)
        return std::nullopt;
    return *movie;
}

std::optional<XSeriesInfo> seriesAt(const ProviderData& catalogue, const CatalogueSpot& spot)
{
    const XSeriesInfo* series = itemAt(catalogue.seriesStreams, spot);
    if (!series || series->name != spot.name || series->seriesId != spot.id)
        return std::nullopt;
    return *series;
}

double historyFraction(qint64 positionMs, bool episode)
{
    // The limit is inclusive: 30,000 ms still gives 0. A position of 1,350,000 ms gives 0.25 for a
    // movie and 0.5 for an episode, and positions past the full length stay at 1.
    if (positionMs <= kNoBarUpToMs)
        return 0;
    return std::clamp(static_cast<double>(positionMs) / (episode ? kEpisodeFullMs : kMovieFullMs), 0.0, 1.0);
}

int clampCardIndex(int index, int count)
{
    // Index 7 in a row of 3 becomes 2; an empty row gives 0, not -1.
    if (index >= count)
        return count > 0 ? count - 1 : 0;
    return index;
}

}  // namespace korvid::details
