#pragma once

#include <QString>

namespace korvid::guide {

// What the guide's lower pane lists: live channels by the half hour, or the movies or series grid.
enum class GuideMode { LiveTv, Movies, Series };

// "Live TV", "Movies", "Series": the mode choice's label and its help key.
QString guideModeText(GuideMode mode);
// The next mode in the choice's order, after Series back to Live TV.
GuideMode nextGuideMode(GuideMode mode);
// The help key of the Search entry in a mode: "Search", "SearchMovies" or "SearchSeries".
QString searchHelpKey(GuideMode mode);
// "vods" for Movies, "series" for Series, empty for Live TV.
QString streamGridType(GuideMode mode);

}  // namespace korvid::guide
