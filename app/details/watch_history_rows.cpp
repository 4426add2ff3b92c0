#include "app/details/watch_history_rows.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvid::details {

namespace {

constexpr qint64 kNoBarUpToMs = 30'000;
constexpr double kMovieFullMs = 5'400'000;
constexpr double kEpisodeFullMs = 2'700'000;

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

}  // namespace

QString cleanSeriesTitle(const QString& title)
{
    QString clean = title.trimmed();
    clean.replace(QRegularExpression(QStringLiteral("\\s*-\\s*$")), QString());
    clean.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return clean;
}

QString seriesGroupKey(const EpisodeWatchHistoryItem& item)
{
    return cleanSeriesTitle(item.seriesTitle) + u'_' +
           (blank(item.providerName) ? QStringLiteral("default") : item.providerName);
}

HistoryRows historyRows(const std::vector<XChannelHistory>& channelHistory,
                        const std::vector<WatchHistoryItemPtr>& items)
{
    HistoryRows rows;
    rows.channels.assign(channelHistory.rbegin(), channelHistory.rend());
    QHash<QString, std::vector<std::shared_ptr<EpisodeWatchHistoryItem>>> groups;
    std::vector<QString> order;
    for (const WatchHistoryItemPtr& item : items) {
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
        rows.series.push_back(group.front());
    }
    newestFirst(rows.series);
    return rows;
}

CatalogueIndex::CatalogueIndex(const ProviderData& catalogue) : _catalogue(catalogue) {}

CatalogueIndex::Titles& CatalogueIndex::titles(const QString& providerName, bool series)
{
    Titles& titles = _titles[providerName];
    if (!series && !titles.moviesBuilt) {
        titles.moviesBuilt = true;
        if (const auto* categories = _catalogue.vodStreams.find(providerName)) {
            std::size_t count = 0;
            for (const auto& [id, streams] : *categories)
                count += streams.size();
            titles.movies.reserve(count);
            titles.movieByName.reserve(static_cast<qsizetype>(count));
            titles.byId.reserve(static_cast<qsizetype>(count));
            for (const auto& [id, streams] : *categories) {
                for (const XStream& stream : streams) {
                    QString name = stream.name.toLower();
                    // The first stream of a name or id is kept.
                    if (const XStream*& first = titles.movieByName[name]; !first)
                        first = &stream;
                    if (const XStream*& first = titles.byId[stream.streamId]; !first)
                        first = &stream;
                    titles.movies.emplace_back(std::move(name), &stream);
                }
            }
        }
    }
    if (series && !titles.seriesBuilt) {
        titles.seriesBuilt = true;
        if (const auto* categories = _catalogue.seriesStreams.find(providerName)) {
            for (const auto& [id, list] : *categories) {
                for (const XSeriesInfo& info : list) {
                    const QString name = info.name.toLower();
                    titles.seriesByName.insert(name, titles.seriesByName.value(name, &info));
                    titles.series.emplace_back(name, &info);
                }
            }
        }
    }
    return titles;
}

std::optional<CatalogueMatch<XStream>> CatalogueIndex::findMovie(const MovieWatchHistoryItem& item)
{
    if (!_catalogue.vodStreams.contains(item.providerName))
        return std::nullopt;
    Titles& index = titles(item.providerName, false);
    const XStream* found = item.movieId ? index.byId.value(QString::number(*item.movieId)) : nullptr;
    const QString title = item.title.toLower();
    if (!found)
        found = index.movieByName.value(title);
    if (!found) {
        const auto partial = std::find_if(index.movies.begin(), index.movies.end(),
                                          [&title](const auto& entry) { return entry.first.contains(title); });
        if (partial != index.movies.end())
            found = partial->second;
    }
    if (!found)
        return std::nullopt;
    return CatalogueMatch<XStream>{*found, item.providerName};
}

std::optional<CatalogueMatch<XSeriesInfo>> CatalogueIndex::findSeries(const EpisodeWatchHistoryItem& item)
{
    QStringList candidates{item.providerName};
    if (blank(item.providerName) || item.providerName == u"default")
        candidates << QStringLiteral("tv") << QStringLiteral("series") << QStringLiteral("vod");
    const QString clean = cleanSeriesTitle(item.seriesTitle).toLower();
    const QString stored = item.seriesTitle.toLower();
    for (const QString& candidate : candidates) {
        if (!_catalogue.seriesStreams.contains(candidate))
            continue;
        Titles& index = titles(candidate, true);
        const XSeriesInfo* found = index.seriesByName.value(clean);
        if (!found)
            found = index.seriesByName.value(stored);
        if (!found) {
            const auto partial = std::find_if(index.series.begin(), index.series.end(),
                                              [&clean](const auto& entry) { return entry.first.contains(clean); });
            if (partial != index.series.end())
                found = partial->second;
        }
        if (found)
            return CatalogueMatch<XSeriesInfo>{*found, candidate};
    }
    return std::nullopt;
}

double historyFraction(qint64 positionMs, bool episode)
{
    if (positionMs <= kNoBarUpToMs)
        return 0;
    return std::clamp(static_cast<double>(positionMs) / (episode ? kEpisodeFullMs : kMovieFullMs), 0.0, 1.0);
}

int clampCardIndex(int index, int count)
{
    if (index >= count)
        return count > 0 ? count - 1 : 0;
    return index;
}

}  // namespace korvid::details
