#pragma once

#include "app/catalogue/catalogue_record.h"
#include "app/foundation/records/json.h"

#include <QString>

#include <optional>

namespace korvid {

// Turns an Xtream reply that an earlier run left on disk into the records of one catalogue part, as the cache-first
// start shows them before any network request. Pure computation: runs on a pool thread. Items that are not JSON
// objects, or lack what identifies them, are skipped; `adultFilter` drops items whose name matches the adult
// pattern and items whose category is missing from `categories` (when that table is not empty).

// Live categories with an id and a name; none when the reply is not a list or keeps nothing.
std::optional<CategoryTable> populateLiveCategories(const Json& reply);
// Channels with a name and a stream id above 0, grouped by category id in reply order.
CategoryLists<XChannel> populateLiveChannels(const Json& reply, const CategoryTable& categories, bool adultFilter);
// Movie or series categories: the list itself, or an object holding it under `listKey` ("movie_categories",
// "series_categories"). None when there is no list or it is empty: the catalogue keeps what it has. A non-empty
// list gives a table (empty when the filter dropped every category).
std::optional<CategoryTable> populateVodCategories(const Json& reply, const char* listKey, const QString& providerName,
                                                   bool adultFilter);
CategoryLists<XStream> populateMovies(const Json& reply, const CategoryTable& categories, bool adultFilter);
CategoryLists<XSeriesInfo> populateSeries(const Json& reply, const CategoryTable& categories, bool adultFilter);

}  // namespace korvid
