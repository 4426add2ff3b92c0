#pragma once

#include <QString>

namespace korvid {

// The parts of a source's catalogue, in this order; their names label chunk-cache sessions and cache envelopes.
enum class DataType { categories, channels, vod, series, epg };

// "categories", "channels", "vod", "series" or "epg".
QString dataTypeName(DataType type);

}  // namespace korvid
