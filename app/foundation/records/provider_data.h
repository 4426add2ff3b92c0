#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

#include <vector>

namespace korvid {

template <typename T>
using CategoryMap = OrderedMap<QString, T>;  // category id -> T

// The whole catalogue of one window (Globals::p). Owned by the window's GUI thread; workers build their own
// records and send JSON maps.
struct ProviderData {
    OrderedMap<QString, CategoryMap<XCategory>> cats{};               // source -> live categories
    OrderedMap<QString, CategoryMap<std::vector<XChannel>>> chans{};  // source -> category -> channels
    OrderedMap<QString, EpgChan> epgChans{};                          // guide channel id -> guide channel
    OrderedMap<QString, std::vector<EpgProg>> epgProgs{};             // guide channel id -> programmes
    OrderedMap<QString, CategoryMap<XCategory>> vodCats{};
    OrderedMap<QString, CategoryMap<XCategory>> seriesCats{};
    OrderedMap<QString, CategoryMap<std::vector<XStream>>> vodStreams{};
    OrderedMap<QString, CategoryMap<std::vector<XSeriesInfo>>> seriesStreams{};
    OrderedMap<QString, OrderedMap<QString, Json>> basics{};  // stays empty
    OrderedMap<QString, OrderedMap<QString, Json>> extra{};   // stays empty

    static ProviderData empty() { return {}; }
    // "cats", "chans", "epgChans", "epgProgs", "vodCats", "seriesCats", "vodStreams", "seriesStreams", "basics",
    // "extra", the records inside through their own toJson.
    Json toJson() const;
};

// How many items `source` has over all categories of `lists` (one of ProviderData's per-source maps).
template <typename T>
qsizetype itemCount(const OrderedMap<QString, CategoryMap<std::vector<T>>>& lists, const QString& source)
{
    qsizetype n = 0;
    if (const auto* categories = lists.find(source))
        for (const auto& entry : *categories)
            n += static_cast<qsizetype>(entry.second.size());
    return n;
}

// Whether `source` has at least one item in any category of `lists` (one of ProviderData's per-source maps).
template <typename T>
bool hasNonEmptyList(const OrderedMap<QString, CategoryMap<std::vector<T>>>& lists, const QString& source)
{
    const auto* categories = lists.find(source);
    if (!categories)
        return false;
    for (const auto& entry : *categories)
        if (!entry.second.empty())
            return true;
    return false;
}

}  // namespace korvid
