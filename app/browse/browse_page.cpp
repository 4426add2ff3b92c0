/*
 * Maps each kind of page to the route name it is pushed under, choosing the branch at compile
 * time.
 */
#include "app/browse/browse_page.h"

#include <type_traits>

namespace korvid::browse {

QString routeName(const BrowsePage& page)
{
    return std::visit(
        [](const auto& shown) {
            using Shown = std::decay_t<decltype(shown)>;
            // The last branch takes whatever is not named above it, so a type added to BrowsePage
            // needs its own branch here.
            if constexpr (std::is_same_v<Shown, MoviePage>)
                return QStringLiteral("/stream_details");
            else if constexpr (std::is_same_v<Shown, SeriesPage>)
                return QStringLiteral("/series_details");
            else
                return QStringLiteral("/watch_history");
        },
        page);
}

}  // namespace korvid::browse
