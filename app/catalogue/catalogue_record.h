#pragma once

#include "app/foundation/classified_error.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvid {

template <typename T>
using CategoryLists = OrderedMap<QString, std::vector<T>>;  // category id -> items
using CategoryTable = OrderedMap<QString, XCategory>;       // category id -> category

// The items of every category together.
template <typename T>
qsizetype countItems(const CategoryLists<T>& lists)
{
    qsizetype n = 0;
    for (const auto& entry : lists)
        n += static_cast<qsizetype>(entry.second.size());
    return n;
}

// Movies and series of an Xtream source. A part is absent when its download or parse failed, so the receiving
// side keeps what it holds for that part instead of replacing it with nothing.
struct VodRecord {
    std::optional<CategoryTable> cats;
    std::optional<CategoryLists<XStream>> streams;
    std::optional<CategoryTable> seriesCats;
    std::optional<CategoryLists<XSeriesInfo>> seriesStreams;
};

// What the catalogue worker makes of one source: an error with its kind, or the parts it fetched. Worker thread
// only.
struct CatalogueRecord {
    std::optional<AppError> error;  // set: the error record {"error": text, "errorKind": kind, ...}
    std::optional<CategoryTable> cats;
    std::optional<CategoryLists<XChannel>> chans;
    std::optional<VodRecord> vod;

    static CatalogueRecord failure(AppError error) { return {std::move(error), {}, {}, {}}; }
};

}  // namespace korvid
