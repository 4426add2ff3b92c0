#pragma once

#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

#include <variant>

namespace korvid::browse {

// A movie's details, with the source the movie comes from.
struct MoviePage {
    QString providerName;
    XStream movie;
};

// A series' details, with the source the series comes from.
struct SeriesPage {
    QString providerName;
    XSeriesInfo series;
};

// What was watched lately.
struct WatchHistoryPage {};

// The pages the browser and the poster grid have their window build, each with what it shows.
using BrowsePage = std::variant<MoviePage, SeriesPage, WatchHistoryPage>;

// The name the page's route is pushed under: "/stream_details", "/series_details" or "/watch_history".
QString routeName(const BrowsePage& page);

}  // namespace korvid::browse
