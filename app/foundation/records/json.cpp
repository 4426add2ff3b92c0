/*
 * Parses outside JSON behind a nesting limit, with a throwing and a non-throwing entry, and names
 * value kinds for error texts.
 */
#include "app/foundation/records/json.h"

#include "glaze/value_json.h"

namespace korvid {

Json parseOutsideJson(std::string_view text)
{
    if (glaze::jsonNestsDeeperThan(text)) {
        throw FormatError("JSON nested deeper than " + std::to_string(glaze::kMaxJsonDepth) + " levels");
    }
    // Invalid text raises the library's own parse_error, not FormatError, so a caller has both
    // types to handle.
    return Json::parse(text.begin(), text.end());
}

std::optional<Json> tryParseOutsideJson(std::string_view text)
{
    if (glaze::jsonNestsDeeperThan(text))
        return std::nullopt;
    // The final false turns a parse error into a discarded value; the text "null" is not discarded
    // and comes back as a null Json.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

QString jsonKindName(const Json& value)
{
    switch (value.type()) {
        case Json::value_t::null:
            return QStringLiteral("Null");
        case Json::value_t::object:
            return QStringLiteral("Map");
        case Json::value_t::array:
            return QStringLiteral("List");
        case Json::value_t::string:
            return QStringLiteral("String");
        case Json::value_t::boolean:
            return QStringLiteral("bool");
        // The parser stores non-negative integers as unsigned, so both types must share one name.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return QStringLiteral("int");
        case Json::value_t::number_float:
            return QStringLiteral("double");
        default:
            return QStringLiteral("unknown");
    }
}

}  // namespace korvid
