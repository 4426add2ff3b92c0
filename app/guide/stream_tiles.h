#pragma once

#include "app/guide/guide_mode.h"

#include <QString>

#include <vector>

namespace korvid {
class Globals;
}

namespace korvid::guide {

// One tile of the guide's movies and series grid: a category of one source, or a movie or series of an opened
// category. Each tile knows its source, so two sources' categories with the same id both show and details open
// with the right source.
struct StreamTile {
    enum class Kind { Category, Movie, Series };
    Kind kind = Kind::Category;
    QString source{};
    QString categoryId{};
    QString name{};
    QString plot{};
    QString picture{};  // a usable picture address, or empty
    int item = -1;      // the movie or series: its position in the catalogue's list of the category

    bool operator==(const StreamTile&) const = default;
};

// The categories of movies (Movies) or series (Series) of every enabled source that has lists of that type, in
// registry order, then sorted by display name. A source without series categories offers one category per series
// list, named after the genre of its first series.
std::vector<StreamTile> categoryTiles(Globals& globals, GuideMode mode);
// The movies or series of one source's category, sorted by name in a view of their own: the catalogue's lists keep
// their order, which the browser and the resume record use. Unusable picture addresses are logged and left empty.
std::vector<StreamTile> itemTiles(Globals& globals, GuideMode mode, const QString& source, const QString& categoryId);

}  // namespace korvid::guide
