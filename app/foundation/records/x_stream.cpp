/*
 * Reads movies through the kStreamFields table, strictly or leniently, and writes them back.
 */
#include "app/foundation/records/x_stream.h"

#include "app/foundation/records/detail/record_reading.h"

namespace korvid {

XStream XStream::fromJson(const Json& json)
{
    return detail::readInPlainOrder<kStreamFields>(json, "XStream");
}

XStream XStream::fromJsonOptimized(const Json& json)
{
    // Checked here because readByKeys, unlike the plain reader's call, is given no record name.
    if (!json.is_object())
        throw TypeError("XStream: expected a map, got " + utf8(jsonKindName(json)));
    return detail::readByKeys<kStreamFields>(json, detail::NumberRule::lenient);
}

Json XStream::toJson() const
{
    return detail::storedForm<kStreamFields>(*this);
}

}  // namespace korvid
