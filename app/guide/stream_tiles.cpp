/*
 * Builds the grid's tiles from the loaded catalogue, either one per category across the enabled
 * sources or one per movie or series of a single category. Each tile carries its source and
 * category id, and a poster tile also its position in the catalogue's list, which is how the grid
 * finds the record again after sorting. Picture addresses are checked here, so a tile holds either
 * an accepted address or an empty one.
 */
#include "app/guide/stream_tiles.h"

#include "app/foundation/globals.h"

#include <QUrl>

#include <algorithm>

namespace korvid::guide {

namespace {

bool hasLists(const Globals& globals, GuideMode mode, const QString& source)
{
    if (mode == GuideMode::Movies) {
        const auto* lists = globals.p.vodStreams.find(source);
        return lists && !lists->empty();
    }
    const auto* lists = globals.p.seriesStreams.find(source);
    return lists && !lists->empty();
}

// Compares by character code, so "Zoo" sorts before "apple". Equal names keep the order in which
// they were added.
void sortByName(std::vector<StreamTile>& tiles)
{
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const StreamTile& a, const StreamTile& b) { return a.name < b.name; });
}

// Names each category after the genre of its first series, so empty lists are skipped before
// front() is called. The source must have series lists, since the lookup is dereferenced
// unchecked; categoryTiles() makes sure through hasLists().
void addGenreCategories(const Globals& globals, const QString& source, std::vector<StreamTile>& tiles)
{
    for (const auto& [categoryId, list] : *globals.p.seriesStreams.find(source)) {
        if (!list.empty())
            tiles.push_back({StreamTile::Kind::Category, source, categoryId, list.front().genre, {}, {}, -1});
    }
}

QString moviePoster(const Globals& globals, const QString& address)
{
    // The prefix also admits https; a relative path is logged and dropped, while an empty address
    // is dropped silently.
    if (address.startsWith(QStringLiteral("http")))
        return address;
    if (!address.isEmpty())
        globals.logger().logI(QStringLiteral("Tossing out bogus streamIcon: ") + address);
    return {};
}

QString seriesPicture(const Globals& globals, const QString& address)
{
    if (address.isEmpty())
        return {};
    // Needs both a scheme and an authority, so "images/cover.jpg" is refused. Unlike
    // moviePoster(), it does not insist on http.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) {
        globals.logger().logI(QStringLiteral("Invalid URL format: ") + address);
        return {};
    }
    return address;
}

}  // namespace

std::vector<StreamTile> categoryTiles(Globals& globals, GuideMode mode)
{
    std::vector<StreamTile> tiles;
    const CategoryKind kind = mode == GuideMode::Movies ? CategoryKind::movie : CategoryKind::series;
    for (const auto& [source, provider] : globals.pds) {
        // A source without any stream lists adds no tiles, even if its categories are loaded.
        if (!provider.details.enabled || !hasLists(globals, mode, source))
            continue;
        const auto* categories =
            mode == GuideMode::Movies ? globals.p.vodCats.find(source) : globals.p.seriesCats.find(source);
        if (!categories || categories->empty()) {
            // Series can fall back on genres when the source names no categories; movies then get
            // no tiles from that source.
            if (mode == GuideMode::Series)
                addGenreCategories(globals, source, tiles);
            continue;
        }
        for (const auto& [categoryId, category] : *categories)
            tiles.push_back(
                {StreamTile::Kind::Category, source, categoryId, globals.categoryName(category, kind), {}, {}, -1});
    }
    sortByName(tiles);
    return tiles;
}

std::vector<StreamTile> itemTiles(Globals& globals, GuideMode mode, const QString& source, const QString& categoryId)
{
    std::vector<StreamTile> tiles;
    if (mode == GuideMode::Movies) {
        const auto* lists = globals.p.vodStreams.find(source);
        const std::vector<XStream>* movies = lists ? lists->find(categoryId) : nullptr;
        // An unknown source or category leaves the pointer null, so the loop never starts and the
        // result is empty.
        for (int i = 0; movies && i < static_cast<int>(movies->size()); ++i) {
            const XStream& movie = (*movies)[static_cast<size_t>(i)];
            tiles.push_back({StreamTile::Kind::Movie,
                             source,
                             categoryId,
                             movie.name,
                             {},
                             moviePoster(globals, movie.streamIcon),
                             i});
        }
    } else if (mode == GuideMode::Series) {
        const auto* lists = globals.p.seriesStreams.find(source);
        const std::vector<XSeriesInfo>* series = lists ? lists->find(categoryId) : nullptr;
        for (int i = 0; series && i < static_cast<int>(series->size()); ++i) {
            const XSeriesInfo& show = (*series)[static_cast<size_t>(i)];
            // The cover shows whenever it is a usable address, whether or not the series has backdrops.
            QString picture = seriesPicture(globals, show.cover);
            // The first backdrop stands in when the cover is missing or refused; the list is
            // checked because first() needs an element.
            if (picture.isEmpty() && !show.backdropPath.isEmpty())
                picture = seriesPicture(globals, show.backdropPath.first());
            tiles.push_back({StreamTile::Kind::Series, source, categoryId, show.name, show.plot, picture, i});
        }
    }
    // Sorting moves the tiles but not their stored positions, so the tile in row 0 may well point
    // to item 7.
    sortByName(tiles);
    return tiles;
}

}  // namespace korvid::guide
