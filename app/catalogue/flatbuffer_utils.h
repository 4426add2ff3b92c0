#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "glaze/value.h"

#include <QByteArray>

#include <vector>

namespace korvid {

class Logger;

// The catalogue part of a FlexBuffer chunk.
struct XStreamData {
    OrderedMap<QString, OrderedMap<QString, XCategory>> cats;                   // source -> category id -> category
    OrderedMap<QString, std::vector<XChannel>> chans;                           // source -> channels
    OrderedMap<QString, OrderedMap<QString, std::vector<XStream>>> vodStreams;  // source -> category id -> movies
    OrderedMap<QString, OrderedMap<QString, std::vector<XSeriesInfo>>> seriesStreams;
};

// Reads FlexBuffer chunks of the catalogue hand-over. Pure; any thread.
class FlatBufferUtils {
public:
    // The root as a map; a root of another kind is {"_root": it}. A buffer that does not verify gives an empty map.
    static glaze::ValueMap decodeFlexSingleRoot(const QByteArray& bytes);
    // Never fails: any bad element makes all four maps empty (logged when a logger is given).
    static XStreamData decodeXStreamData(const QByteArray& bytes, const Logger* logger = nullptr);
    // The root's "providers": source name -> its "provider_details" map, in stored order; entries without one are
    // skipped. Never fails: anything unreadable gives an empty registry (logged when a logger is given).
    static ProviderRegistry decodeProviderData(const QByteArray& bytes, const Logger* logger = nullptr);
};

}  // namespace korvid
