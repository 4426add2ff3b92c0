#pragma once

// Internal: the field rules of live channels and bulk-list movies, applied one field at a time so that the tree
// reader and the on-demand reader share them. Each object is read in one pass over its keys; keys the record
// does not know are skipped without reading their values.

#include "app/foundation/records/detail/field_value.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_stream.h"

#include <string_view>

namespace korvid::detail {

enum class ChannelField {
    Unknown,
    Name,
    StreamId,
    StreamIcon,
    EpgChannelId,
    CategoryId,
    TvArchive,
    TvArchiveDuration,
    Link
};
ChannelField channelField(std::string_view key);
void applyChannelField(XChannel& channel, ChannelField field, const FieldValue& value);

enum class VodField {
    Unknown,
    Name,
    StreamIcon,
    StreamType,
    Link,
    ContainerExtension,
    DirectSource,
    SeriesName,
    SeriesYear,
    StreamId,
    EpgChannelId,
    CategoryId,
    SeriesId,
    Added,
    Num,
    Rating,
    Rating5Based,
    CustomSid
};
VodField vodField(std::string_view key);

// Collects one bulk-list movie; the five-based rating counts only when "rating" comes out 0, so it waits for
// finish().
class VodBuilder {
public:
    void apply(VodField field, const FieldValue& value);
    XStream finish();

private:
    XStream _stream;
    double _rating5 = 0;
};

// The tree readers' one pass over an object.
XChannel readChannel(const Json& object);
XStream readVodOptimized(const Json& object);

}  // namespace korvid::detail
