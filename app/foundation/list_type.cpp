/*
 * Converts list types to and from their stored texts through one table, so both directions agree.
 */
#include "app/foundation/list_type.h"

#include <array>
#include <utility>

namespace korvid {

namespace {

// Changing a text orphans values already stored; note that Movies is "vods".
constexpr std::array<std::pair<ListType, const char16_t*>, 3> kStoredTexts{{
    {ListType::Tv, u"tv"},
    {ListType::Movies, u"vods"},
    {ListType::Series, u"series"},
}};

}  // namespace

// No type matches no row and gives an empty text.
QString listTypeText(std::optional<ListType> type)
{
    for (const auto& [listType, text] : kStoredTexts) {
        if (type == listType)
            return QString::fromUtf16(text);
    }
    return {};
}

// Matching is exact: "TV" gives nothing.
std::optional<ListType> listTypeFromText(QStringView text)
{
    for (const auto& [listType, stored] : kStoredTexts) {
        if (text == QStringView(stored))
            return listType;
    }
    return std::nullopt;
}

}  // namespace korvid
