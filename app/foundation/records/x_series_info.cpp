/*
 * Reads, writes and compares series-list entries, all three driven by the kSeriesInfoFields table,
 * so a row there takes part in each.
 */
#include "app/foundation/records/x_series_info.h"

#include "app/foundation/records/detail/record_reading.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace korvid {

XSeriesInfo XSeriesInfo::fromJson(const Json& json)
{
    return detail::readInPlainOrder<kSeriesInfoFields>(json, "XSeriesInfo");
}

Json XSeriesInfo::toJson() const
{
    return detail::storedForm<kSeriesInfoFields>(*this);
}

bool XSeriesInfo::sameFields(const XSeriesInfo& other) const
{
    // Unlike operator==, which looks at name and series id alone, this compares the member of each
    // table row, and doubles exactly.
    return std::ranges::all_of(kSeriesInfoFields, [&](const FieldRow<XSeriesInfo>& row) {
        return std::visit(
            [&](auto member) {
                // A row without a member has nothing to compare and counts as equal.
                if constexpr (std::is_same_v<decltype(member), std::monostate>)
                    return true;
                else
                    return this->*member == other.*member;
            },
            row.member);
    });
}

}  // namespace korvid
