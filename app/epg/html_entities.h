#pragma once

#include <optional>
#include <string_view>

namespace korvid::detail {

// The code point of an HTML 4 named character reference ("nbsp" -> U+00A0), or none for other names.
// Guides written by HTML-minded tools use them although XML knows only the five predefined ones.
std::optional<char32_t> htmlEntityCodePoint(std::string_view name);

}  // namespace korvid::detail
